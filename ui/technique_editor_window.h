#pragma once
// The technique text editor: crop and form fields, the title and the text area. Its handlers
// are in core/presenters/technique_editor.h.

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QWidget>

#include "core/presenters/technique_editor.h"
#include "ui/qt_field_form.h"

namespace sendrilo {

class TechniqueEditorWidget : public QWidget {
  public:
    // The lifecycle gives the window its title, size and close handler (which saves).
    explicit TechniqueEditorWidget(AppState& state);

    QFrame* frameTask = nullptr;
    QLabel* crop_caption = nullptr;
    QLabel* fertilizer_caption = nullptr;
    QComboBox* crop = nullptr;
    QComboBox* fertilizer = nullptr;
    QLabel* fertilizer_label = nullptr;
    QPlainTextEdit* 技术内容 = nullptr;

    TechniqueEditor& logic() { return logic_; }
    void frame_resize(int width);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void add_widgets();
    // A crop or form typed and confirmed with Return or by leaving the field.
    void confirm();

    QtFieldForm form_;
    TechniqueEditor logic_;
};

}  // namespace sendrilo
