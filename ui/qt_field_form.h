#pragma once
// The named fields of the settings window and the technique editor over their Qt widgets:
// QLineEdit, QComboBox, QLabel and QPlainTextEdit.

#include <QWidget>

#include <map>
#include <string>

#include "core/presenters/field_form.h"

namespace sendrilo {

class QtFieldForm : public FieldForm {
  public:
    void add(const std::string& name, QWidget* widget) { widgets_[name] = widget; }
    QWidget* widget(std::string_view name) const;

    std::string text(std::string_view name) const override;
    void set_text(std::string_view name, const std::string& text) override;
    std::vector<std::string> choices(std::string_view name) const override;
    void set_choices(std::string_view name, const std::vector<std::string>& list) override;

    // True while the program itself changes a field: change signals then are no user edit.
    bool busy() const { return busy_ > 0; }

  private:
    std::map<std::string, QWidget*, std::less<>> widgets_;
    int busy_ = 0;
};

}  // namespace sendrilo
