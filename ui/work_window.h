#pragma once
// The work window's content: the form over its widgets, every event handed to the core's
// handlers, and fonts that follow the window's width.

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

// The meta-object compiler does not read Chinese enumerators; it needs none of these names.
#ifndef Q_MOC_RUN
#include "core/formula/batch_formula.h"
#include "core/model/location_match.h"
#endif
#include "core/presenters/work_context.h"
#include "core/presenters/work_form.h"
#include "ui/plot_table_window.h"
#include "ui/price_table_window.h"
#include "ui/restore_window.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QGridLayout;

namespace sendrilo {

class BankSync;
class WindowLifecycle;

class WorkWindowWidget : public QWidget, public WorkForm {
    Q_OBJECT
  public:
    // `window` receives the content: its menu bar and everything below it.
    WorkWindowWidget(AppState& state, Dialogs& dialogs, FormulaDocumentSink& documents,
                     QWidget* parent = nullptr);
    ~WorkWindowWidget() override;

    // WorkForm
    bool has_field(std::string_view name) const override;
    std::string text(std::string_view name) const override;
    void set_text(std::string_view name, const std::string& text) override;
    std::vector<std::string> choices(std::string_view name) const override;
    void set_choices(std::string_view name, const std::vector<std::string>& list) override;
    std::string colour(std::string_view name) const override;
    void set_colour(std::string_view name, const std::string& colour) override;
    void focus(std::string_view name) override;

    WorkWindow& context() { return context_; }
    QWidget* widget(std::string_view name) const;
    QPushButton* button(const QString& text) const;
    QMenuBar* menu_bar() const { return menubar_; }
    QLabel* title_label() const { return title_; }

    // Font scaling with the title label's width.
    void title_label_configure(int width);

    // What "还原数据" leaves behind: however the restore window is left, the work window is
    // replaced by a new one. The window's owner sets this; by default the content rebuilds
    // itself in place.
    std::function<void()> rebuild_work_window;

    // The menu's "设置": opens the settings window. The window's owner sets this.
    std::function<void()> open_settings;

    // The batch formula's writer into a chosen folder; by default .docx files that are not
    // opened. Tests replace it.
    std::function<BatchOutput(const std::filesystem::path&)> batch_writer;

    // "撤销"/"重做", "肥料单价" and "地块一览" in the menu "编辑"; after an undo or redo the window shows the bank
    // afresh.
    void attach(BankSync& sync);
    // Opens the table of plots, or brings back the one already open.
    void open_plot_table();
    PlotTableWindow* plot_table() const { return table_.data(); }
    // Opens the table of fertiliser prices (a child window), or brings back the one open.
    void open_price_table();
    PriceTableWindow* price_table() const { return prices_.data(); }

    // Menu commands, public so that tests and the owner can run them.
    void import_records();
    // `chosen`: only these records (the rows chosen in 地块一览); all when null.
    void export_records(const std::vector<std::size_t>* chosen = nullptr);
    void open_restore();
    // `chosen`: exactly these records, instead of a scope around the plot shown.
    void 批量配方(const std::vector<std::size_t>* chosen = nullptr);
    // The households' cards of the rows chosen (in 地块一览 or a scope of the batch dialog), or
    // of a scope around the shown plot.
    void make_cards(const std::vector<std::size_t>* chosen = nullptr);
    // "区域配方": the compound blends of these scopes (the rows of 地块一览, or the batch's scope).
    void area_formulas(const std::vector<LocationScope>& scopes);
    // "省钱配方": the comparison for the plot shown; "采用" writes the cheapest choice's formula.
    void open_cheapest();
    RestoreWindow* restore_window() const { return restore_.data(); }

  signals:
    void exit_requested();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build();
    void build_menu();
    void build_settings_row(QGridLayout* grid);
    void build_main_grid(QGridLayout* grid);
    void build_navigation(QGridLayout* grid);
    void set_fonts();
    void set_own_font(std::string_view name, const QFont& font);
    // The title and the menu say so while the fields show the critical values.
    void show_threshold_mode();
    void apply_own_style(std::string_view name);
    QFont fitting_font(std::string_view name, QFont font) const;
    void fit_button(QPushButton* button);
    void fit_title();
    void wire_field(const std::string& name, QWidget* w);
    QComboBox* combo(std::string_view name) const;
    QLineEdit* line(std::string_view name) const;
    // The undo step of typing into a soil or location field, e.g. "修改 李湾村 3 的有效磷".
    std::string field_step_name(const std::string& field) const;

    AppState& state_;
    WorkWindow context_;
    QMenuBar* menubar_ = nullptr;
    QLabel* title_ = nullptr;
    std::map<std::string, QWidget*, std::less<>> fields_;
    std::map<std::string, std::string, std::less<>> colours_;
    std::map<QObject*, std::string> field_of_;
    std::vector<QPushButton*> buttons_;
    QPushButton* cheapest_ = nullptr;
    QPointer<RestoreWindow> restore_;
    std::map<std::string, QFont, std::less<>> own_fonts_;
    int last_title_size_ = -1;
    QAction* threshold_action_ = nullptr;
    bool threshold_shown_ = false;
    bool threshold_check_pending_ = false;
    std::string focused_field_;
    BankSync* sync_ = nullptr;
    QPointer<PlotTableWindow> table_;
    QPointer<PriceTableWindow> prices_;
};

// Fills a work window that the lifecycle made: the content over the whole window; formulas go
// to `documents`; leaving the restore window replaces the work window by a new one.
WorkWindowWidget* build_work_window(QWidget& window, WindowLifecycle& lifecycle,
                                    FormulaDocumentSink& documents);

}  // namespace sendrilo
