#include "ui/qt_field_form.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextCursor>

#include <algorithm>

#include "ui/qt_text.h"

namespace sendrilo {

namespace {

struct Busy {
    int& count;
    explicit Busy(int& c) : count(c) { ++count; }
    ~Busy() { --count; }
};

// A text wider than its field shows its beginning, unless the user is typing there.
void show_start(QLineEdit* e) {
    if (!e->hasFocus()) e->setCursorPosition(0);
}

}  // namespace

QWidget* QtFieldForm::widget(std::string_view name) const {
    auto it = widgets_.find(name);
    return it == widgets_.end() ? nullptr : it->second;
}

std::string QtFieldForm::text(std::string_view name) const {
    QWidget* w = widget(name);
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdString();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText().toStdString();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text().toStdString();
    if (auto* t = qobject_cast<QPlainTextEdit*>(w)) return t->toPlainText().toStdString();
    return "";
}

void QtFieldForm::set_text(std::string_view name, const std::string& text) {
    Busy busy(busy_);
    QWidget* w = widget(name);
    const QString value = q(text);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        if (e->text() != value) e->setText(value);
        show_start(e);
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        // The current item follows the text, so a pick of that item later reads as a pick.
        const int item = c->findText(value);
        if (item >= 0 && item != c->currentIndex()) c->setCurrentIndex(item);
        if (c->isEditable()) {
            c->setEditText(value);
            show_start(c->lineEdit());
        }
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setText(value);
    } else if (auto* t = qobject_cast<QPlainTextEdit*>(w)) {
        if (t->toPlainText() == value) return;
        // Showing the same text again (e.g. after a resize) keeps the place of the cursor.
        const int position = t->textCursor().position();
        t->setPlainText(value);
        QTextCursor cursor = t->textCursor();
        cursor.setPosition(std::min(position, static_cast<int>(value.size())));
        t->setTextCursor(cursor);
    }
}

std::vector<std::string> QtFieldForm::choices(std::string_view name) const {
    std::vector<std::string> list;
    if (auto* c = qobject_cast<QComboBox*>(widget(name)))
        for (int i = 0; i < c->count(); ++i) list.push_back(c->itemText(i).toStdString());
    return list;
}

void QtFieldForm::set_choices(std::string_view name, const std::vector<std::string>& list) {
    auto* c = qobject_cast<QComboBox*>(widget(name));
    if (!c) return;
    Busy busy(busy_);
    QSignalBlocker blocker(c);
    const QString shown = c->currentText();
    c->clear();
    for (const auto& item : list) c->addItem(q(item));
    // The list is only the drop-down: the field keeps its text.
    const int item = c->findText(shown);
    c->setCurrentIndex(item);
    if (c->isEditable()) c->setEditText(shown);
}

}  // namespace sendrilo
