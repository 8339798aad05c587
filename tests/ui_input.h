#pragma once
// What a person does with the mouse in window tests: a menu command (named without its access
// key), a combo box's list opened with a click on its arrow, an entry of it clicked, Chinese
// text typed, the batch dialog answered.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimer>

#include "ui/keyboard_access.h"

namespace sendrilo::testing {

inline void click_menu(QMenuBar* bar, const char* text) {
    for (QAction* a : bar->actions())
        if (without_access_key(a->text()) == QString::fromUtf8(text)) {
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(a).center());
            QApplication::processEvents();
            return;
        }
    ADD_FAILURE() << "no menu command " << text;
}

// A menu of the bar opened with the mouse, then its last command clicked.
inline void click_last_command(QMenuBar* bar, const char* menu_text) {
    click_menu(bar, menu_text);
    QMenu* menu = nullptr;
    for (QAction* a : bar->actions())
        if (a->menu() && without_access_key(a->text()) == QString::fromUtf8(menu_text)) menu = a->menu();
    ASSERT_TRUE(menu && QTest::qWaitFor([&] { return menu->isVisible(); }, 2000));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().back()).center());
}

// Text typed key by key into the focused widget; Chinese as an input method hands it over, one
// key event per character (QTest::keyClicks takes Latin letters only).
inline void type_text(const QString& text) {
    for (QChar c : text) {
        QWidget* target = QApplication::focusWidget();
        QTest::sendKeyEvent(QTest::Press, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// A menu of the bar opened with the mouse, then its command `command` clicked.
inline void click_command(QMenuBar* bar, const char* menu_text, const char* command) {
    click_menu(bar, menu_text);
    QMenu* menu = nullptr;
    for (QAction* a : bar->actions())
        if (a->menu() && without_access_key(a->text()) == QString::fromUtf8(menu_text)) menu = a->menu();
    ASSERT_TRUE(menu && QTest::qWaitFor([&] { return menu->isVisible(); }, 2000));
    for (QAction* a : menu->actions())
        if (without_access_key(a->text()) == QString::fromUtf8(command)) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
            return;
        }
    ADD_FAILURE() << "no command " << command << " in " << menu_text;
}

inline QAbstractItemView* open_list(QComboBox* box) {
    QStyleOptionComboBox opt;
    opt.initFrom(box);
    opt.editable = box->isEditable();
    opt.subControls = QStyle::SC_All;
    const QRect arrow =
        box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, arrow.center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->view()->isVisible(); }, 2000))
        << box->objectName().toStdString();
    return box->view();
}

inline void pick_from_list(QComboBox* box, const QString& text) {
    const int row = box->findText(text);
    ASSERT_GE(row, 0) << text.toStdString();
    QAbstractItemView* view = open_list(box);
    // The part of the entry that shows: a narrow list's entries reach beyond its edge.
    const QRect r = view->visualRect(box->model()->index(row, box->modelColumn()))
                        .intersected(view->viewport()->rect());
    QTest::mouseMove(view->viewport(), r.center());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->isVisible(); }, 2000)) << text.toStdString();
    QApplication::processEvents();
}

// The modal dialog a command opened, once it shows; none (a failure) when none shows.
inline QWidget* shown_modal_dialog() {
    QWidget* dialog = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        dialog = QApplication::activeModalWidget();
        return dialog && dialog->isVisible();
    }, 3000));
    return dialog;
}

// Answers the batch dialog that the next command opens, as a person does: clicks the scope whose
// text starts with `scope`, then the formula kind's button. The scopes offered go to `offered`.
inline void answer_batch_dialog(const QString& scope, const QString& kind,
                                QStringList* offered = nullptr) {
    QTimer::singleShot(0, [=] {
        QWidget* dialog = shown_modal_dialog();
        if (!dialog) return;
        for (QRadioButton* r : dialog->findChildren<QRadioButton*>()) {
            if (offered) *offered << r->text();
            if (r->text().startsWith(scope))
                QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(8, r->height() / 2));
        }
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == kind) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no button " << kind.toStdString();
    });
}

}  // namespace sendrilo::testing
