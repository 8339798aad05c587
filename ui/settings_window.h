#pragma once
// The settings window: the data folder row and the frame of the crop's coefficients and needs
// and the fertiliser catalogue. Its handlers are in core/presenters/settings.h.

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QWidget>

#include <map>
#include <string>

#include "core/presenters/settings.h"
#include "ui/price_table_window.h"
#include "ui/qt_field_form.h"
#include "ui/window_lifecycle.h"

namespace sendrilo {

class SettingsWindowWidget : public QWidget {
  public:
    // Builds the content for current_crop and current_fertilizer_form and shows what a first resize
    // shows. The lifecycle gives the window its title, size and close handler.
    explicit SettingsWindowWidget(WindowLifecycle& lifecycle);

    QFrame* path_frame = nullptr;
    QLineEdit* data_path_entry = nullptr;
    QScrollArea* path_scroll = nullptr;  // its horizontal bar scrolls the path
    QPushButton* 新路径 = nullptr;
    QToolButton* price_table_button = nullptr;  // every price in one table
    QFrame* coefficient_frame = nullptr;
    QLabel* 收获物所需营养 = nullptr;

    QWidget* field(const std::string& name) const { return form_.widget(name); }
    QLabel* caption(const std::string& name) const;
    QtFieldForm& form() { return form_; }
    SettingsWindow& logic() { return logic_; }

    void path_change_button();
    // Opens the table of fertiliser prices (a child window), or brings back the one open.
    void open_price_table();
    PriceTableWindow* price_table() const { return prices_.data(); }
    // What every resize of 耕层厚度 runs.
    void configure_label_resize();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void build_content(const std::string& crop, const std::string& form);
    void fit_path_entry();
    void record_state();

    WindowLifecycle& lifecycle_;
    QtFieldForm form_;
    SettingsWindow logic_;
    std::map<std::string, QLabel*> captions_;
    QPointer<PriceTableWindow> prices_;
};

class TechniqueEditorWidget;

// Lets the start window's menu commands "设置" and "施肥技术" open these windows.
void install_settings_windows(WindowLifecycle& lifecycle);

}  // namespace sendrilo
