#pragma once
// What a person does with the mouse in window tests: a menu command (named without its access
// key), a combo box's list opened with a click on its arrow, an entry of it clicked.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenuBar>
#include <QStyleOptionComboBox>
#include <QTest>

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
    const QRect r = view->visualRect(box->model()->index(row, box->modelColumn()));
    QTest::mouseMove(view->viewport(), r.center());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->isVisible(); }, 2000)) << text.toStdString();
    QApplication::processEvents();
}

}  // namespace sendrilo::testing
