#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "core/fertilizer_choice.h"
#include "core/formula.h"
#include "core/record_display.h"
#include "engine_fixture.h"
#include "ui/restore_window.h"
#include "ui/theme.h"
#include "ui/work_window.h"
#include "work_fixture.h"

using namespace sendrilo;
using sendrilo::testing::plot;

namespace {

Json county() {
    Json r = Json::array();
    r.push_back(plot({"山东省", "临沂市", "沂南县", "界湖镇", "大张庄", "东屯", "1"},
                     {{"氮", 45.0}, {"磷", 30.0}, {"pH", 6.8}}));
    r.push_back(plot({"山东省", "青岛市", "莱西市", "院上镇", "李村", "", "2"}, {{"氮", 80.0}}));
    r.push_back(plot({"河南省", "开封市", "杞县", "城关镇", "张庄", "南屯", "3"}, {{"氮", 70.0}}));
    return r;
}

struct Window {
    AppState state;
    ScriptedDialogs dialogs;
    CapturingDocumentSink documents;
    std::unique_ptr<WorkWindowWidget> win;
    int rebuilds = 0;

    explicit Window(Json records = county()) {
        state.data_bank_施肥 = Json::object();
        state.data_bank_施肥["土壤养分"] = std::move(records);
        state.data_bank_施肥["临界养分"] = Json{{"花生", sendrilo::testing::peanut_thresholds()}};
        open();
    }
    struct WholeBank {};
    Window(WholeBank, Json bank) {
        state.data_bank_施肥 = std::move(bank);
        open();
    }
    void open() {
        win = std::make_unique<WorkWindowWidget>(state, dialogs, documents);
        win->rebuild_work_window = [this] { ++rebuilds; };
        win->resize(1000, 600);
        win->show();
        win->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(win.get()));
    }
    Json& records() { return state.data_bank_施肥["土壤养分"]; }
    QLineEdit* edit(const char* name) {
        QWidget* w = win->widget(name);
        if (auto* box = qobject_cast<QComboBox*>(w)) return box->lineEdit();
        return qobject_cast<QLineEdit*>(w);
    }
    QComboBox* combo(const char* name) { return qobject_cast<QComboBox*>(win->widget(name)); }
    void focus(const char* name) {
        QWidget* w = win->widget(name);
        w->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }
    void type(const char* name, const QString& keys) {
        focus(name);
        edit(name)->selectAll();
        // Key by key with its text: keyClicks only knows ASCII.
        for (QChar c : keys) {
            QTest::sendKeyEvent(QTest::Press, win->widget(name), Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, win->widget(name), Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
        }
    }
    void press_return(const char* name) { QTest::keyClick(win->widget(name), Qt::Key_Return); }
    void click(const char* text) {
        QTest::mouseClick(win->button(QString::fromUtf8(text)), Qt::LeftButton);
    }
    void menu(const char* text) {
        for (QAction* a : win->menu_bar()->actions())
            if (a->text() == QString::fromUtf8(text)) {
                a->trigger();
                return;
            }
        ADD_FAILURE() << "no menu command " << text;
    }
    void pick(const char* name, const char* text) {
        QComboBox* box = combo(name);
        const int i = box->findText(QString::fromUtf8(text));
        ASSERT_GE(i, 0) << text;
        // What a pick from the open list does: the box has the focus, then reports the entry.
        box->setFocus(Qt::MouseFocusReason);
        box->setCurrentIndex(i);
        emit box->activated(i);
    }
    QStringList items(const char* name) {
        QStringList out;
        for (int i = 0; i < combo(name)->count(); ++i) out << combo(name)->itemText(i);
        return out;
    }
    std::string counter() { return win->text("当前记录"); }
    QColor text_colour(const char* name) { return edit(name)->palette().color(QPalette::Text); }
};

}  // namespace

TEST(WorkWindowUi, OpensOnTheCurrentRecordWithTheProvinceList) {
    Window w;
    EXPECT_EQ(w.counter(), "1(3)");
    EXPECT_EQ(w.win->text("有效氮"), "45.0");
    EXPECT_EQ(w.win->text("省"), "山东省");
    EXPECT_EQ(w.items("省"), (QStringList{"山东省", "河南省"}));
    EXPECT_TRUE(w.items("市").isEmpty());
    EXPECT_EQ(w.win->text("行穴距"), "0.4,0.12");
    EXPECT_EQ(w.items("行穴距").size(), 4);
    QStringList menu;
    for (QAction* a : w.win->menu_bar()->actions()) menu << a->text();
    EXPECT_EQ(menu, (QStringList{"导入数据", "导出数据", "备份数据", "还原数据", "清空数据",
                                 "临界值", "批量配方", "土壤概况", "退出"}));
    EXPECT_TRUE(w.win->has_field("有效钴"));
    EXPECT_FALSE(w.win->has_field("有效硅"));
}

TEST(WorkWindowUi, TypingStoresEveryKeyAndColoursBelowTheCriticalValue) {
    Window w;
    w.type("有效磷", "12");
    EXPECT_EQ(w.records()[0]["磷"], 12.0);
    EXPECT_EQ(w.state.data_change, 1);
    EXPECT_EQ(w.text_colour("有效磷"), QColor(Qt::red));
    w.type("有效磷", "15");  // equal to the critical value: not below it
    EXPECT_EQ(w.records()[0]["磷"], 15.0);
    EXPECT_EQ(w.text_colour("有效磷"), QColor(Qt::black));
    w.type("村", "王家村");
    EXPECT_EQ(w.records()[0]["村"], "王家村");
}

TEST(WorkWindowUi, ReturnWalksThroughTheFields) {
    Window w;
    struct Case {
        const char* from;
        const char* to;
    };
    for (const Case c : {Case{"有效氮", "有效磷"}, Case{"有效氯", "有效钴"},
                         Case{"有效钴", "有机质"}, Case{"有机质", "pH"}}) {
        w.focus(c.from);
        w.press_return(c.from);
        EXPECT_EQ(QApplication::focusWidget(), w.win->widget(c.to)) << c.from;
        EXPECT_EQ(w.edit(c.to)->selectedText(), w.edit(c.to)->text()) << c.to;
    }
    w.focus("省");
    w.press_return("省");  // a province of the list
    EXPECT_EQ(QApplication::focusWidget(), w.win->widget("市"));
    EXPECT_EQ(w.records().size(), 3u);
}

TEST(WorkWindowUi, ANewProvinceOnReturnAppendsARecord) {
    Window w;
    w.type("省", "河北省");
    w.press_return("省");
    ASSERT_EQ(w.records().size(), 4u);
    EXPECT_EQ(w.records()[0]["省"], "山东省");
    EXPECT_EQ(w.records()[3], plot({"河北省"}));
    EXPECT_EQ(w.counter(), "4(4)");
    EXPECT_EQ(w.win->text("市"), "");
}

TEST(WorkWindowUi, NavigationButtonsAndCounter) {
    Window w;
    w.click("最后");
    EXPECT_EQ(w.counter(), "3(3)");
    w.click("后一个");
    EXPECT_EQ(w.counter(), "3(3)");
    w.click("前一个");
    EXPECT_EQ(w.counter(), "2(3)");
    EXPECT_EQ(w.win->text("市"), "青岛市");
    w.click("第一个");
    EXPECT_EQ(w.counter(), "1(3)");
    w.type("当前记录", "3");
    w.press_return("当前记录");
    EXPECT_EQ(w.state.current_record_index, 2);
    w.type("当前记录", "0");
    w.press_return("当前记录");
    EXPECT_EQ(w.counter(), "1(3)");
    ASSERT_EQ(w.dialogs.messages.size(), 1u);
    EXPECT_EQ(w.dialogs.messages[0].text, "输入的序号应为正整数！");
}

TEST(WorkWindowUi, RecordManagementWithItsQuestions) {
    Window w;
    w.click("插入");
    EXPECT_EQ(w.records().size(), 4u);
    EXPECT_EQ(w.win->text("省"), "");
    w.click("复制");
    EXPECT_EQ(w.records().size(), 5u);
    EXPECT_EQ(w.counter(), "5(5)");
    w.click("新增");
    EXPECT_EQ(w.counter(), "6(6)");
    w.click("删除");  // answered no
    EXPECT_EQ(w.records().size(), 6u);
    w.dialogs.answers = {true};
    w.click("删除");
    EXPECT_EQ(w.records().size(), 5u);
    w.dialogs.answers = {true, false};
    w.menu("清空数据");
    EXPECT_EQ(w.records().size(), 5u);
    w.dialogs.answers = {true, true};
    w.menu("清空数据");
    EXPECT_EQ(w.records().size(), 1u);
    EXPECT_EQ(w.counter(), "1(1)");
}

TEST(WorkWindowUi, AProvincePickNarrowsTheLists) {
    Window w;
    w.state.current_record_index = 2;
    show_record(w.win->context(), 2);
    w.pick("省", "山东省");
    EXPECT_EQ(w.counter(), "1(3)");
    EXPECT_EQ(w.items("市"), (QStringList{"临沂市", "青岛市"}));
    EXPECT_EQ(w.items("县"), (QStringList{"沂南县"}));
    w.pick("市", "青岛市");
    EXPECT_EQ(w.counter(), "2(3)");
    EXPECT_EQ(w.win->text("县"), "莱西市");
    EXPECT_EQ(w.items("村"), (QStringList{"李村"}));
    EXPECT_EQ(w.items("市"), (QStringList{"临沂市", "青岛市"}));
}

TEST(WorkWindowUi, CriticalValueViewAndBack) {
    Window w;
    w.menu("临界值");
    EXPECT_EQ(w.win->context().threshold, 1);
    EXPECT_EQ(w.counter(), "");
    EXPECT_EQ(w.text_colour("有效钾"), QColor(Qt::red));
    w.type("有效硼", "0.7");
    EXPECT_EQ(w.state.data_bank_施肥["临界养分"]["花生"]["有效硼"], 0.7);
    EXPECT_EQ(w.records()[0]["硼"], "");
    w.menu("临界值");
    EXPECT_EQ(w.win->context().threshold, 0);
    EXPECT_EQ(w.counter(), "1(3)");
}

TEST(WorkWindowUi, FormulaButtonHandsTheDocumentOver) {
    // The table the formula gives for the first plot, computed without a window.
    sendrilo::testing::Engine e;
    show_record(e.w, 0);
    设置目标产量(e.form, e.state.current_crop);
    精准配方(e.w);
    ASSERT_EQ(e.docs.documents.size(), 1u);

    Window w(Window::WholeBank{}, sendrilo::testing::engine_bank());
    w.click("精准配方");
    ASSERT_EQ(w.documents.documents.size(), 1u)
        << (w.dialogs.messages.empty() ? "" : w.dialogs.messages[0].text);
    const auto& d = w.documents.documents[0];
    EXPECT_EQ(d.button_index, 0);
    EXPECT_EQ(d.地点, e.docs.documents[0].地点);
    EXPECT_EQ(d.data_list, e.docs.documents[0].data_list);
    EXPECT_GT(d.data_list.size(), 1u);
    w.click("快捷配方");
    ASSERT_EQ(w.documents.documents.size(), 2u);
    EXPECT_EQ(w.documents.documents[1].button_index, 1);
}

TEST(WorkWindowUi, FontsFollowTheTitleWidth) {
    Window w;
    w.win->title_label_configure(800);
    EXPECT_EQ(w.win->title_label()->font().pointSize(), 25);
    EXPECT_TRUE(w.win->title_label()->font().bold());
    EXPECT_EQ(w.win->widget("有效氮")->font().pointSize(), 12);
    EXPECT_EQ(w.win->widget("N_有效")->font().pointSize(), 8);
    EXPECT_EQ(Theme::combostyle().font("TButton").pointSize(), 12);
    EXPECT_TRUE(Theme::combostyle().font("TButton").bold());
    EXPECT_EQ(Theme::combostyle().font("TLabel").pointSize(), 8);
}

TEST(WorkWindowUi, TabSkipsTheFirstTwoNavigationButtons) {
    Window w;
    EXPECT_FALSE(w.win->button("第一个")->focusPolicy() & Qt::TabFocus);
    EXPECT_FALSE(w.win->button("前一个")->focusPolicy() & Qt::TabFocus);
    EXPECT_TRUE(w.win->button("后一个")->focusPolicy() & Qt::TabFocus);
}

TEST(WorkWindowUi, EveryWayOutOfTheRestoreWindowRebuildsTheWorkWindow) {
    QTemporaryDir dir;
    for (int way = 0; way < 3; ++way) {
        Window w;
        w.state.back_path = dir.path().toStdString();
        w.menu("还原数据");
        RestoreWindow* r = w.win->restore_window();
        ASSERT_NE(r, nullptr);
        if (way == 0) QTest::mouseClick(r->ok_button(), Qt::LeftButton);
        if (way == 1) QTest::mouseClick(r->cancel_button(), Qt::LeftButton);
        if (way == 2) r->close();
        QApplication::processEvents();
        EXPECT_EQ(w.rebuilds, 1) << way;
    }
}

int main(int argc, char** argv) {
    // Window tests never need a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
