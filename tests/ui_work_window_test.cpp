#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QStyleOptionComboBox>
#include <QAbstractItemView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QDialog>
#include <QRegularExpression>
#include <QTest>
#include <QWheelEvent>

#include "bank_testing.h"
#include "older_history.h"
#include "core/databank/file_write.h"
#include "core/databank/startup.h"
#include "commands/restore_commands.h"
#include "cli_running.h"
#include "core/formula/formula_summary.h"
#include "core/model/json_file.h"
#include "core/model/soil_record.h"
#include "core/presenters/fertilizer_choice.h"
#include "core/presenters/fertilizer_panel.h"
#include "core/presenters/formula.h"
#include "core/presenters/record_display.h"
#include "documents/formula_docx.h"
#include "engine_fixture.h"
#include "tests/test_doubles.h"
#include "ui/restore_window.h"
#include "ui/theme.h"
#include "ui/work_window.h"
#include "ui_ink.h"
#include "ui_input.h"
#include "work_fixture.h"

using namespace sendrilo;
using sendrilo::testing::plot;
namespace fs = std::filesystem;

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
        test_document(state) = Json::object();
        test_document(state)["土壤养分"] = std::move(records);
        test_document(state)["临界养分"] = Json{{"花生", sendrilo::testing::peanut_thresholds()}};
        open();
    }
    struct WholeBank {};
    Window(WholeBank, Json bank) {
        test_document(state) = std::move(bank);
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
    // The data bank, its history and the record position in `folder`.
    void use_folder(const fs::path& folder) {
        state.back_path = folder;
        state.bank_path = folder / "data_bank_施肥.txt";
        state.record_path = folder / "当前记录位置备份.txt";
    }
    TestDocument records() { return test_records(state); }
    QLineEdit* edit(const char* name) {
        QWidget* w = win->widget(name);
        if (auto* box = qobject_cast<QComboBox*>(w)) return box->lineEdit();
        return qobject_cast<QLineEdit*>(w);
    }
    QComboBox* combo(const char* name) { return qobject_cast<QComboBox*>(win->widget(name)); }
    // A click into the field, as a person moves there with the mouse.
    void focus(const char* name) {
        // The offscreen platform leaves no window active after a list closes; a desktop does.
        if (!win->isActiveWindow()) {
            win->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(win.get()));
        }
        QWidget* target = edit(name);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        QApplication::processEvents();
    }
    // Click into the field, select all with Ctrl+A, type the keys.
    void type(const char* name, const QString& keys) {
        focus(name);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        keys_in(keys);
    }
    // Keys to the focused widget, key by key with its text: keyClicks only knows ASCII.
    void keys_in(const QString& keys) {
        for (QChar c : keys) {
            QWidget* target = QApplication::focusWidget();
            QTest::sendKeyEvent(QTest::Press, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, target, Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
        }
    }
    void key(Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); }
    void press_return(const char*) { key(Qt::Key_Return); }
    void click(const char* text) {
        QTest::mouseClick(win->button(QString::fromUtf8(text)), Qt::LeftButton);
    }
    void menu(const char* text) { sendrilo::testing::click_menu(win->menu_bar(), text); }
    // Opens the drop-down list with a click on the combo box's arrow.
    QAbstractItemView* open_list(const char* name) { return sendrilo::testing::open_list(combo(name)); }
    // Escape in the open list.
    void close_list(const char* name) {
        QAbstractItemView* view = combo(name)->view();
        QTest::keyClick(view, Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view->isVisible(); }, 2000)) << name;
        QApplication::processEvents();
    }
    // Opens the list and clicks the entry.
    void pick(const char* name, const char* text) {
        sendrilo::testing::pick_from_list(combo(name), QString::fromUtf8(text));
    }
    // Opens the list, walks down `steps` entries with the arrow key and takes it with Return.
    void pick_with_keys(const char* name, int steps) {
        QAbstractItemView* view = open_list(name);
        for (int i = 0; i < steps; ++i) QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view->isVisible(); }, 2000)) << name;
        QApplication::processEvents();
    }
    QStringList items(const char* name) {
        QStringList out;
        for (int i = 0; i < combo(name)->count(); ++i) out << combo(name)->itemText(i);
        return out;
    }
    void answer_batch(const QString& scope, const QString& kind, QStringList* offered = nullptr) {
        sendrilo::testing::answer_batch_dialog(scope, kind, offered);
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
    for (QAction* a : w.win->menu_bar()->actions()) menu << without_access_key(a->text());
    EXPECT_EQ(menu, (QStringList{"导入数据", "导出数据", "备份数据", "还原数据", "清空数据",
                                 "临界值", "批量配方", "土壤概况", "设置", "退出"}));
    EXPECT_TRUE(w.win->has_field("有效钴"));
    EXPECT_FALSE(w.win->has_field("有效硅"));
}

TEST(WorkWindowUi, TypingStoresEveryKeyAndColoursBelowTheCriticalValue) {
    Window w;
    w.type("有效磷", "12");
    EXPECT_EQ(w.records()[0]["磷"], 12.0);
    EXPECT_TRUE(w.state.bank.changed());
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

// Return in a location field moves on, whatever was typed: the shown plot takes the text and
// no empty plot is added behind the user's back.
// What is typed is what is stored: a detection limit as its text, a number in a common dress as
// the number; anything else, and a number outside the value's range, is refused on leaving the
// field with a message naming why, and the field shows what the record holds.
TEST(WorkWindowUi, ATypedSoilValueIsReadByTheOneRuleOrRefused) {
    Window w;
    struct Case {
        const char* typed;
        Json stored;     // null: refused, the record keeps what it had
        const char* said;  // in the message when refused
    } cases[] = {
        {"<0.1", "<0.1", ""},   {"<0.04", "<0.04", ""},     {"12,5", 12.5, ""},
        {"１８.２", 18.2, ""},  {"abc", nullptr, "abc"},    {"-5", nullptr, "0–"},
        {"1e5", nullptr, "0–"}, {"7.5", 7.5, ""},
    };
    Json held = 30.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::size_t said = w.dialogs.messages.size();
        w.type("有效磷", QString::fromUtf8(c.typed));
        w.key(Qt::Key_Tab);
        if (c.stored.is_null()) {
            ASSERT_EQ(w.dialogs.messages.size(), said + 1);
            EXPECT_NE(w.dialogs.messages.back().text.find(c.said), std::string::npos)
                << w.dialogs.messages.back().text;
            EXPECT_EQ(w.records()[0]["磷"], held);
            EXPECT_EQ(w.win->text("有效磷"), SoilValue::of_json(held).shown(true));
        } else {
            EXPECT_EQ(w.dialogs.messages.size(), said);
            EXPECT_EQ(w.records()[0]["磷"], c.stored);
            held = c.stored;
        }
    }
    // A limit at or below the critical value (有效磷 15) is low: red when typed and when shown.
    w.type("有效磷", "<15");
    EXPECT_EQ(w.text_colour("有效磷"), QColor(Qt::red));
    w.click("后一个");
    w.click("前一个");
    EXPECT_EQ(w.win->text("有效磷"), "<15");
    EXPECT_EQ(w.text_colour("有效磷"), QColor(Qt::red));
    w.type("有效磷", "<20");
    EXPECT_EQ(w.text_colour("有效磷"), QColor(Qt::black));
}

TEST(WorkWindowUi, ReturnInALocationMovesOnAndAddsNoPlot) {
    Window w;
    const std::string city = w.win->text("市");
    w.type("省", "河北省");
    w.press_return("省");
    EXPECT_EQ(QApplication::focusWidget(), w.win->widget("市"));
    ASSERT_EQ(w.records().size(), 3u);
    EXPECT_EQ(w.records()[0]["省"], "河北省");
    EXPECT_EQ(w.counter(), "1(3)");
    EXPECT_EQ(w.win->text("市"), city);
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
    w.click("最后");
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
    EXPECT_EQ(test_document(w.state)["临界养分"]["花生"]["有效硼"], 0.7);
    EXPECT_EQ(w.records()[0]["硼"], "");
    w.menu("返回地块记录");
    EXPECT_EQ(w.win->context().threshold, 0);
    EXPECT_EQ(w.counter(), "1(3)");
}

// While the fields show the critical values the window says so plainly, and the menu entry
// names the way back; every way back (the menu, a record shown) takes the sign away.
TEST(WorkWindowUi, TheCriticalValueViewSaysSoUntilARecordIsShown) {
    Window w;
    const QString sign = "正在显示和修改临界值（对所有地块有效）";
    auto menu_texts = [&] {
        QStringList out;
        for (QAction* a : w.win->menu_bar()->actions())
            out << a->text().remove(QRegularExpression(R"(\(&.\))"));
        return out;
    };
    EXPECT_FALSE(w.win->title_label()->text().contains(sign));
    for (const char* back : {"menu", "button"}) {
        SCOPED_TRACE(back);
        w.menu("临界值");
        EXPECT_TRUE(w.win->title_label()->text().contains(sign));
        EXPECT_TRUE(menu_texts().contains("返回地块记录"));
        EXPECT_FALSE(menu_texts().contains("临界值"));
        if (back == std::string("menu"))
            w.menu("返回地块记录");
        else
            w.click("后一个");
        QApplication::processEvents();
        EXPECT_FALSE(w.win->title_label()->text().contains(sign));
        EXPECT_TRUE(menu_texts().contains("临界值"));
    }
}

TEST(WorkWindowUi, FormulaButtonHandsTheDocumentOver) {
    // The table the formula gives for the first plot, computed without a window.
    sendrilo::testing::Engine e;
    show_record(e.w, 0);
    set_target_yields(e.form, e.state.current_crop);
    精准配方(e.w);
    ASSERT_EQ(e.docs.documents.size(), 1u);

    Window w(Window::WholeBank{}, sendrilo::testing::engine_bank());
    w.click("精准配方");
    ASSERT_EQ(w.documents.documents.size(), 1u)
        << (w.dialogs.messages.empty() ? "" : w.dialogs.messages[0].text);
    const auto& d = w.documents.documents[0];
    EXPECT_EQ(d.kind, FormulaKind::精准);
    EXPECT_EQ(d.地点, e.docs.documents[0].地点);
    EXPECT_EQ(d.data_list, e.docs.documents[0].data_list);
    EXPECT_GT(d.data_list.size(), 1u);
    w.click("快捷配方");
    ASSERT_EQ(w.documents.documents.size(), 2u);
    EXPECT_EQ(w.documents.documents[1].kind, FormulaKind::快捷);
}

TEST(WorkWindowUi, FontsFollowTheTitleWidth) {
    Window w;
    w.win->resize(800, 600);
    QApplication::processEvents();
    ASSERT_EQ(w.win->title_label()->width(), 800);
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

// Opening a list and leaving it is no pick; the first pick of another entry takes effect.
TEST(WorkWindowUi, OpeningAListIsNoPickAndTheFirstPickCounts) {
    Window w;
    w.click("后一个");
    ASSERT_EQ(w.counter(), "2(3)");
    w.open_list("省");
    w.close_list("省");
    EXPECT_EQ(w.counter(), "2(3)");
    EXPECT_EQ(w.win->text("市"), "青岛市");
    // The arrow key in the closed field opens the list rather than stepping to an entry unseen.
    w.focus("省");
    w.key(Qt::Key_Down);
    EXPECT_TRUE(w.combo("省")->view()->isVisible());
    w.close_list("省");
    EXPECT_EQ(w.counter(), "2(3)");
    // The wheel turned over the field does not change what it shows.
    QComboBox* province = w.combo("省");
    const QPointF at = province->rect().center();
    QWheelEvent wheel(at, province->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(province, &wheel);
    EXPECT_EQ(w.win->text("省"), "山东省");
    EXPECT_EQ(w.counter(), "2(3)");

    w.pick("省", "河南省");
    EXPECT_EQ(w.counter(), "3(3)");
    EXPECT_EQ(w.win->text("省"), "河南省");
    EXPECT_EQ(w.win->text("市"), "开封市");
    EXPECT_EQ(w.items("市"), (QStringList{"开封市"}));
    EXPECT_EQ(QApplication::focusWidget(), w.win->widget("目标产量"));

    // With the keys: Return on the current entry takes it again; Up and Return takes the other.
    w.pick_with_keys("省", 0);
    EXPECT_EQ(w.counter(), "3(3)");
    w.open_list("省");
    QTest::keyClick(w.combo("省")->view(), Qt::Key_Up);
    QTest::keyClick(w.combo("省")->view(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(w.counter(), "1(3)");
    EXPECT_EQ(w.win->text("省"), "山东省");
    // Three records, none changed by any of it.
    EXPECT_EQ(w.records().json(), county());
}

// What is typed stays as typed: no list entry completes it.
TEST(WorkWindowUi, TypedTextIsNotCompletedFromTheList) {
    Json records = Json::array();
    for (const char* plot_name : {"10", "11", "12"})
        records.push_back(plot({"山东省", "临沂市", "沂南县", "界湖镇", "李村", "东屯", plot_name},
                               {{"pH", 6.5}}));
    Window w(records);
    w.click("最后");
    ASSERT_EQ(w.items("地块"), QStringList{});  // lists fill with the first pick
    w.pick("省", "山东省");
    w.click("最后");
    ASSERT_EQ(w.items("地块"), (QStringList{"10", "11", "12"}));
    struct Case {
        const char* field;
        const char* typed;
    };
    for (const Case c : {Case{"目标产量", "100"}, Case{"行穴距", "0.4,0.1"}, Case{"地块", "1"}}) {
        w.type(c.field, QString::fromUtf8(c.typed));
        EXPECT_EQ(w.win->text(c.field), c.typed) << c.field;
    }
    // Stored as typed, not completed to "10", and Return moves on.
    w.key(Qt::Key_Return);
    ASSERT_EQ(w.records().size(), 3u);
    EXPECT_EQ(w.records()[2]["地块"], "1");
}

// The formula reads what was typed.
TEST(WorkWindowUi, TheFormulaUsesTheTypedYield) {
    Window w(Window::WholeBank{}, sendrilo::testing::engine_bank());
    w.type("目标产量", "100");
    w.click("精准配方");
    ASSERT_EQ(w.documents.documents.size(), 1u)
        << (w.dialogs.messages.empty() ? "" : w.dialogs.messages[0].text);
    EXPECT_EQ(w.documents.documents[0].目标产量, 100.0);
}

TEST(WorkWindowUi, ExtraFertilizersToggleFromTheList) {
    Window w(Window::WholeBank{}, sendrilo::testing::engine_bank());
    ASSERT_EQ(w.win->text("特种肥料"), "根瘤菌");
    w.pick("特种肥料", "ARC菌剂");
    EXPECT_EQ(w.win->text("特种肥料"), "根瘤菌,ARC菌剂");
    w.pick("特种肥料", "根瘤菌");
    EXPECT_EQ(w.win->text("特种肥料"), "ARC菌剂");
    w.pick("特种肥料", "无");
    EXPECT_EQ(w.win->text("特种肥料"), "ARC菌剂,无");
    w.open_list("特种肥料");
    w.close_list("特种肥料");
    EXPECT_EQ(w.win->text("特种肥料"), "ARC菌剂,无");
}

TEST(WorkWindowUi, TheSpecialFertilizerBoxShowsAndMarksTheWholeChoice) {
    Window w(Window::WholeBank{}, sendrilo::testing::engine_bank());
    w.pick("特种肥料", "硫酸钴");
    ASSERT_EQ(w.win->text("特种肥料"), "根瘤菌,硫酸钴");
    EXPECT_EQ(w.win->text("特种肥料_有效"), "Co:21.0,S:11.0");
    QComboBox* box = w.combo("特种肥料");
    for (int i = 0; i < box->count(); ++i) {
        const bool chosen = box->itemText(i) == "根瘤菌" || box->itemText(i) == "硫酸钴";
        EXPECT_EQ(box->itemData(i, Qt::CheckStateRole).toInt(), chosen ? Qt::Checked : Qt::Unchecked)
            << box->itemText(i).toStdString();
    }
    QLineEdit* shown = box->lineEdit();
    EXPECT_LE(QFontMetrics(shown->font()).horizontalAdvance(shown->text()), shown->width());
    // Taken out again, the content line is that of what the box still shows.
    w.pick("特种肥料", "硫酸钴");
    EXPECT_EQ(w.win->text("特种肥料"), "根瘤菌");
    EXPECT_EQ(w.win->text("特种肥料_有效"), "");
    EXPECT_EQ(box->itemData(box->findText("硫酸钴"), Qt::CheckStateRole).toInt(), Qt::Unchecked);

    // After a formula with 硫酸钴 on the first plot, the second computes as in a window opened
    // on it.
    w.pick("特种肥料", "硫酸钴");
    w.click("精准配方");
    w.click("后一个");
    EXPECT_EQ(w.win->text("特种肥料"), "根瘤菌");
    EXPECT_EQ(w.win->text("特种肥料_有效"), "");
    w.click("精准配方");
    Window fresh(Window::WholeBank{}, sendrilo::testing::engine_bank());
    fresh.click("后一个");
    fresh.click("精准配方");
    ASSERT_EQ(w.documents.documents.size(), 2u);
    ASSERT_EQ(fresh.documents.documents.size(), 1u);
    EXPECT_EQ(w.documents.documents[1].data_list, fresh.documents.documents[0].data_list);
}

TEST(WorkWindowUi, ReturnInAContentFieldStoresOnlyWhatCanBe) {
    Window w(Window::WholeBank{}, sendrilo::testing::engine_bank());
    const std::string potash = w.win->text("钾肥");
    const Json& entry = DataBankTesting::sections(w.state.bank)["肥料养分"]["百分比(%)"][potash];
    const std::string before = json_dump(entry);
    w.type("K_有效", "K2O:150");
    w.press_return("K_有效");
    ASSERT_EQ(w.dialogs.messages.size(), 1u);
    EXPECT_NE(w.dialogs.messages[0].text.find("应在0～100%之间"), std::string::npos);
    EXPECT_EQ(json_dump(entry), before);
    EXPECT_EQ(w.win->text("K_有效"), "K₂O:50.0,S:18.0");  // what is stored
    w.type("K_有效", "k2o:52,s:17");
    w.press_return("K_有效");
    EXPECT_EQ(w.dialogs.messages.size(), 1u);
    EXPECT_EQ(entry["养分"]["K₂O"], Json(52.0));
    EXPECT_EQ(w.win->text("K_有效"), "K₂O:52.0,S:17.0");
}

TEST(WorkWindowUi, OnlyAPickFromAFertilizerListIsAPickByHand) {
    Window w(Window::WholeBank{}, sendrilo::testing::engine_bank());
    const char* combos[] = {"氮肥", "磷肥", "钾肥", "钙肥", "硼肥",   "钼肥",  "铁肥",
                            "锌肥", "镁肥", "硫肥", "锰肥", "铜肥", "特种肥料"};
    for (const char* name : combos) {
        const std::string before = w.win->text(name);
        w.open_list(name);
        w.close_list(name);
        EXPECT_FALSE(w.win->context().人工选择) << name;
        EXPECT_EQ(w.win->text(name), before) << name;
    }
    ASSERT_EQ(w.items("钾肥"), (QStringList{"硫酸钾", "硫酸钾复合肥"}));  // pH 6.5
    w.pick("钾肥", "硫酸钾复合肥");
    EXPECT_TRUE(w.win->context().人工选择);
    EXPECT_EQ(w.win->text("钾肥"), "硫酸钾复合肥");
    EXPECT_NE(w.win->text("K_有效").find("K₂O"), std::string::npos);
}

// The program switched 肥料形态 when the content type was picked; opening its list must not
// run the default choice again over a fertiliser picked since.
TEST(WorkWindowUi, OpeningTheFormListKeepsAHandPick) {
    Window w(Window::WholeBank{}, sendrilo::testing::engine_bank());
    w.pick("养分含量", "克/升");
    ASSERT_EQ(w.win->text("肥料形态"), "液态肥");
    ASSERT_EQ(w.win->text("氮肥"), "尿素硝铵溶液");
    w.pick("氮肥", "聚磷酸铵溶液");
    w.pick("镁肥", "液体镁肥");
    w.open_list("肥料形态");
    w.close_list("肥料形态");
    w.open_list("养分含量");
    w.close_list("养分含量");
    EXPECT_EQ(w.win->text("氮肥"), "聚磷酸铵溶液");
    EXPECT_EQ(w.win->text("镁肥"), "液体镁肥");
    // A real pick of the other form still switches back.
    w.pick("肥料形态", "固态肥");
    EXPECT_EQ(w.win->text("养分含量"), "百分比(%)");
    EXPECT_EQ(w.win->text("氮肥"), "尿素");
}

TEST(WorkWindowUi, FertilizerNamesAreCentred) {
    Window w;
    for (const auto& p : fertilizer_panel()) {
        EXPECT_TRUE(w.edit(p.combo)->alignment() & Qt::AlignHCenter) << p.combo;
        EXPECT_TRUE(w.edit(p.content)->alignment() & Qt::AlignHCenter) << p.content;
    }
}

// At 1000 x 600 every fertiliser and settings box reads its longest entry whole (the longest
// names are seven characters), and the record counter has room for "999999(999999)".
TEST(WorkWindowUi, BoxesAndTheCounterReadTheirLongestTextWhole) {
    Window w(Window::WholeBank{}, sendrilo::testing::engine_bank());
    w.win->resize(1000, 600);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    std::vector<std::string> boxes{"目标产量", "行穴距", "肥料形态", "养分含量"};
    for (const auto& p : fertilizer_panel()) boxes.push_back(p.combo);
    for (const auto& name : boxes) {
        QComboBox* box = w.combo(name.c_str());
        QStyleOptionComboBox opt;
        opt.initFrom(box);
        opt.editable = true;
        const int room = box->style()
                             ->subControlRect(QStyle::CC_ComboBox, &opt,
                                              QStyle::SC_ComboBoxEditField, box)
                             .width();
        ASSERT_GT(box->count(), 0) << name;
        for (int i = 0; i < box->count(); ++i)
            EXPECT_LE(box->lineEdit()->fontMetrics().horizontalAdvance(box->itemText(i)), room)
                << name << " " << box->itemText(i).toStdString();
    }
    QLineEdit* counter = w.edit("当前记录");
    EXPECT_LE(counter->fontMetrics().horizontalAdvance("999999(999999)"),
              counter->contentsRect().width() - 4);
}

// The restore window lists the snapshots newest first, the newest selected, each with its time
// and records read whole; "确定" asks naming both sides, "否" keeps the window for another
// choice, "是" restores, saves and rebuilds the work window.
TEST(WorkWindowUi, TheRestoreWindowListsNewestFirstAndAsksBeforeReplacing) {
    QTemporaryDir dir;
    Window w;
    w.use_folder(dir.path().toStdString());
    w.menu("备份数据");
    w.records().push_back(plot({"河北省"}));
    w.menu("备份数据");
    EXPECT_TRUE(w.dialogs.messages.back().text.starts_with("已备份（共 2 个备份，最新 "))
        << w.dialogs.messages.back().text;
    w.dialogs.messages.clear();

    w.menu("还原数据");
    RestoreWindow* r = w.win->restore_window();
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(r));
    QListWidget* list = r->history_list();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_TRUE(list->item(0)->text().endsWith("（4 条记录）")) << list->item(0)->text().toStdString();
    EXPECT_TRUE(list->item(1)->text().endsWith("（3 条记录）"));
    EXPECT_FALSE(list->item(0)->text().contains("T"));  // no raw timestamp
    for (int i = 0; i < list->count(); ++i) {
        const QRect row = list->visualItemRect(list->item(i));
        EXPECT_LE(list->fontMetrics().horizontalAdvance(list->item(i)->text()), row.width());
        EXPECT_GE(row.height(), list->fontMetrics().height());
        EXPECT_LE(row.right(), list->viewport()->width());
    }

    // The older one, clicked; "否" first.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
    QTest::mouseClick(r->ok_button(), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(w.dialogs.messages.size(), 1u);
    EXPECT_EQ(w.dialogs.messages[0].kind, "question");
    EXPECT_TRUE(w.dialogs.messages[0].text.ends_with(" 的备份（3 条记录）替换当前数据（4 条记录）？"))
        << w.dialogs.messages[0].text;
    EXPECT_EQ(w.records().size(), 4u);
    EXPECT_TRUE(r->isVisible());
    EXPECT_EQ(w.rebuilds, 0);

    w.dialogs.answers = {true};
    QTest::mouseClick(r->ok_button(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(w.records().size(), 3u);
    EXPECT_TRUE(w.dialogs.messages.back().text.starts_with("已用 ")) << w.dialogs.messages.back().text;
    EXPECT_EQ(json_parse_file(w.state.bank_path)->at("土壤养分").size(), 3u);
    EXPECT_EQ(w.rebuilds, 1);
}

// An older history, whose slot headers lack the record counts: the window opens at once and
// the counts come in while it shows, the list then as a whole reading of the history gives it.
TEST(WorkWindowUi, TheRestoreWindowCountsAnOlderHistoryWhileItShows) {
    QTemporaryDir dir;
    Window w;
    w.use_folder(dir.path().toStdString());
    Json records = Json::array();
    std::vector<std::pair<std::string, std::string>> old;
    for (int i = 0; i < 3; ++i) {
        records.push_back(plot({"河北省"}));
        old.emplace_back("2026-12-1" + std::to_string(i) + "T08:00:00", json_dump(Json{{"土壤养分", records}}));
    }
    ASSERT_TRUE(write_file_atomic(history_path(w.state), sendrilo::testing::slots_without_counts(old)));
    std::vector<std::string> whole;
    for (const auto& c : restore_choices(w.state)) whole.push_back(c.label);
    ASSERT_EQ(whole.size(), 3u);
    EXPECT_TRUE(whole[0].ends_with("（3 条记录）")) << whole[0];

    w.menu("还原数据");
    RestoreWindow* r = w.win->restore_window();
    ASSERT_NE(r, nullptr);
    QListWidget* list = r->history_list();
    auto labels = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
        return out;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return labels() == whole; }, 5000));
    EXPECT_EQ(labels(), whole);
    EXPECT_EQ(list->currentRow(), 0);
}

// A snapshot the disk lost part of is found while the window shows: marked, passed over by the
// preselection, and a click does not choose it.
TEST(WorkWindowUi, TheRestoreWindowNeverOffersADamagedSnapshot) {
    QTemporaryDir dir;
    Window w;
    w.use_folder(dir.path().toStdString());
    w.menu("备份数据");
    w.records().push_back(plot({"河北省"}));
    w.menu("备份数据");
    const auto stamps = backup_timestamps(w.state);
    ASSERT_EQ(stamps.size(), 2u);
    std::string bytes = *read_file(history_path(w.state));
    const std::size_t at = bytes.find("\"" + stamps[1] + "\"");  // the newest
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at + 200, 300, std::string(300, '\0'));
    std::ofstream(history_path(w.state), std::ios::binary | std::ios::trunc) << bytes;
    w.dialogs.messages.clear();

    w.menu("还原数据");
    RestoreWindow* r = w.win->restore_window();
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(r));
    QListWidget* list = r->history_list();
    ASSERT_EQ(list->count(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->item(0)->text().endsWith(kDamagedSnapshot); }, 5000))
        << list->item(0)->text().toStdString();
    EXPECT_EQ(list->currentRow(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(0)).center());
    EXPECT_EQ(list->currentRow(), 1);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                       list->visualItemRect(list->item(0)).center());
    QApplication::processEvents();
    EXPECT_TRUE(w.dialogs.messages.empty());
    EXPECT_EQ(w.records().size(), 4u);
}

// The batch's scope is chosen in its dialog from the shown plot's own location, with the count
// of each; choosing writes nothing into any record. Locations compare whole: 大李湾村 is not
// 李湾村, and a plot without a hamlet is offered no hamlet scope.
TEST(WorkWindowUi, TheBatchScopeIsChosenInItsDialogAndEditsNoRecord) {
    QTemporaryDir dir;
    const std::vector<std::string> town{"山东省", "临沂市", "沂南县", "界湖镇"};
    auto at = [&](std::string village, std::string hamlet, std::string name) {
        auto where = town;
        where.insert(where.end(), {std::move(village), std::move(hamlet), std::move(name)});
        return plot(where, {{"氮", 50.0}, {"pH", 6.5}});
    };
    Json records = Json::array({at("李湾村", "一组", "1号地"), at("李湾村", "二组", "2号地"),
                                at("大李湾村", "二组", "3号地"), at("李湾村", "二组", "4号地"),
                                at("张庄", "", "5号地")});
    records.push_back(plot({"山东省", "临沂市", "兰陵县", "城关镇", "李湾村", "二组", "6号地"}));
    Window w(records);
    w.click("后一个");  // 李湾村 二组 2号地
    const Json before = w.records().json();
    std::vector<std::size_t> done;
    w.win->batch_writer = [&](const fs::path&) -> BatchOutput {
        return [&](const BatchPlot& p, const FormulaDocument*) {
            done.push_back(p.index);
            return std::string();
        };
    };
    QStringList offered;
    w.dialogs.folders = {fs::path(dir.path().toStdString())};
    w.answer_batch("本村", "精准配方", &offered);
    w.menu("批量配方");
    EXPECT_EQ(offered, (QStringList{"本地块（2号地）：1 个地块", "本组/屯（二组）：2 个地块",
                                    "本村（李湾村）：3 个地块", "本乡镇（界湖镇）：5 个地块",
                                    "本县（沂南县）：5 个地块", "全部地块：6 个地块"}));
    EXPECT_EQ(done, (std::vector<std::size_t>{0, 1, 3}));
    EXPECT_EQ(w.records(), before);
    EXPECT_EQ(w.counter(), "2(6)");

    // The plot without a hamlet: no hamlet scope; the plot alone; cancel writes nothing.
    w.type("当前记录", "5");
    w.key(Qt::Key_Return);
    offered.clear();
    done.clear();
    w.dialogs.folders = {fs::path(dir.path().toStdString())};
    w.answer_batch("本地块", "快捷配方", &offered);
    w.menu("批量配方");
    EXPECT_EQ(offered.size(), 5);
    EXPECT_FALSE(offered.join("|").contains("本组/屯"));
    EXPECT_EQ(done, (std::vector<std::size_t>{4}));
    done.clear();
    w.answer_batch("全部地块", "取消");
    w.menu("批量配方");
    EXPECT_TRUE(done.empty());
    EXPECT_EQ(w.records(), before);
}

// One batch rule: the window's "批量配方" and the command line give the same documents under the
// same file names, for plots of different pH and with the same pick made by hand.
TEST(WorkWindowUi, TheWindowsBatchAgreesWithTheCommandLine) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    Json bank = sendrilo::testing::engine_bank();
    // One county at pH 6.5, 8.6 and 7.2; the batch takes every plot. Plots 1 and 3 then share a
    // name, and plot 4 repeats plot 1.
    Json& plots = bank["土壤养分"];
    for (const char* level : {"省", "市", "县", "乡", "村", "屯", "地块"}) {
        plots[0][level] = plots[2][level];
        plots[1][level] = level == std::string("乡") ? plots[1][level] : plots[2][level];
    }
    plots.push_back(plots[0]);
    plots[1]["氯"] = 0.05;  // short of chloride: peanut may take potassium chloride there
    Window w(Window::WholeBank{}, bank);
    ASSERT_EQ(w.win->text("乡"), "");
    w.pick("镁肥", "硫酸镁");
    std::vector<FormulaDocument> documents;
    w.win->batch_writer = [&](const fs::path&) -> BatchOutput {
        return [&](const BatchPlot&, const FormulaDocument* d) {
            if (d) documents.push_back(*d);
            return std::string();
        };
    };
    // Plot 3 lacks soil values: counted as 0 when asked, and --allow-missing below.
    w.dialogs.answers = {true};
    w.dialogs.folders = {root / "unused"};
    w.answer_batch("全部地块", "精准配方");
    w.menu("批量配方");
    ASSERT_EQ(documents.size(), 4u) << (w.dialogs.messages.empty() ? "" : w.dialogs.messages.back().text);
    // Once more into a folder, as the user gets it.
    w.win->batch_writer = nullptr;
    fs::create_directories(root / "window");
    w.dialogs.answers = {true};
    w.dialogs.folders = {root / "window"};
    w.dialogs.actions = {0};
    w.answer_batch("全部地块", "精准配方");
    w.menu("批量配方");
    // The result names the folder and opens it on request, as one formula's does.
    ASSERT_FALSE(w.dialogs.messages.empty());
    EXPECT_EQ(w.dialogs.messages.back().kind, "report");
    EXPECT_NE(w.dialogs.messages.back().text.find("保存在文件夹：" + (root / "window").string()),
              std::string::npos)
        << w.dialogs.messages.back().text;
    EXPECT_EQ(w.dialogs.opened, std::vector<fs::path>{root / "window"});

    fs::create_directories(root / "data");
    std::ofstream(root / "data" / "data_bank_施肥.txt", std::ios::binary) << json_dump(bank);
    const std::string cmd = "cd '" + root.string() + "' && HOME='" + root.string() + "' '" +
                            SENDRILO_CLI + "' --data-dir '" + (root / "data").string() +
                            "' formula --all --json --allow-missing --pick 镁肥=硫酸镁 --out '" +
                            (root / "cli").string() + "' --summary '" +
                            (root / "cli" / kSummaryFileName).string() + "' >'" + (root / "out.txt").string() +
                            "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(root / "out.txt");
    std::vector<Json> lines;
    for (std::string line; std::getline(in, line);) {
        auto v = json_parse(line);
        ASSERT_TRUE(v) << line;
        lines.push_back(*v);
    }
    ASSERT_EQ(lines.size(), documents.size());
    for (std::size_t k = 0; k < lines.size(); ++k) {
        Json table = Json::array();
        for (const auto& row : documents[k].data_list) table.push_back(Json(row));
        EXPECT_EQ(lines[k]["肥料配方"], table) << k;
        EXPECT_EQ(lines[k]["地点"], documents[k].地点) << k;
        EXPECT_EQ(lines[k]["注意事项"], documents[k].注意事项) << k;
    }
    auto names = [](const fs::path& folder) {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
        return out;
    };
    const auto window_names = names(root / "window");
    EXPECT_EQ(window_names, names(root / "cli"));
    const std::string first = formula_file_name(documents[0]);
    const std::string stem = first.substr(0, first.size() - 5);
    EXPECT_EQ(window_names, (std::set<std::string>{first, formula_file_name(documents[1]),
                                                    stem + "-3.docx", stem + "-4.docx",
                                                    kSummaryFileName}));
    // pH 8.6 gets its own potassium fertiliser, not the one chosen for the plot on screen.
    std::string potassium;
    for (const auto& row : documents[1].data_list)
        if (row[0] == "钾肥") potassium = row[1].get<std::string>();
    EXPECT_NE(potassium.find("氯化钾"), std::string::npos) << json_dump(Json(documents[1].data_list));
}

// A new, empty record: the formula names every soil value it would read as 0 and asks first;
// "否" writes nothing, "是" writes the document with the values named under its table.
TEST(WorkWindowUi, AFormulaForAPlotWithoutSoilValuesAsksFirst) {
    Window w(Window::WholeBank{}, sendrilo::testing::engine_bank());
    w.click("新增");
    w.click("精准配方");
    ASSERT_EQ(w.dialogs.messages.size(), 1u);
    EXPECT_EQ(w.dialogs.messages[0].kind, "question");
    EXPECT_EQ(w.dialogs.messages[0].text,
              "该地块缺少化验值：有效氮、有效磷、有效钾、有效钙、有效镁、有效硫、有效硼、有效钼、"
              "有效铁、有效锌、有效铜、有效锰。按 0（极缺）计算？");
    EXPECT_TRUE(w.documents.documents.empty());
    EXPECT_EQ(QApplication::focusWidget(), w.edit("有效氮"));

    w.dialogs.answers = {true};
    w.click("精准配方");
    ASSERT_EQ(w.documents.documents.size(), 1u);
    EXPECT_EQ(w.documents.documents[0].缺少化验值.size(), 12u);
    EXPECT_EQ(formula_file_name(w.documents.documents[0]),
              "花生施肥精准配方及施用方法(第4条记录).docx");
}

// The colour actually painted, palette and style sheet together, follows each record shown:
// red, then black on the next record, then red again.
TEST(WorkWindowUi, RedMarksFollowEveryRecordShown) {
    Window w(Window::WholeBank{}, sendrilo::testing::seed_bank());
    // Whether the field's text is painted in red: some clearly red pixels in its picture.
    auto painted_red = [&](const char* name) {
        const QImage image = w.edit(name)->grab().toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 180 && c.green() < 90 && c.blue() < 90) return true;
            }
        return false;
    };
    struct Shown {
        const char* counter;
        bool phosphorus, potassium, chloride;
    } shown[] = {{"1(16)", true, true, true},    // 12.0, 73.0, 0.029
                 {"2(16)", false, false, false},  // 30.4, 151.0, 0.087
                 {"3(16)", true, true, false}};   // 12.9, 78.0, 0.181
    for (std::size_t i = 0; i < std::size(shown); ++i) {
        if (i > 0) w.click("后一个");
        const Shown& s = shown[i];
        ASSERT_EQ(w.counter(), s.counter);
        EXPECT_EQ(painted_red("有效磷"), s.phosphorus) << s.counter;
        EXPECT_EQ(painted_red("有效钾"), s.potassium) << s.counter;
        EXPECT_EQ(painted_red("有效氯"), s.chloride) << s.counter;
        EXPECT_FALSE(painted_red("有效铁")) << s.counter;
    }
}

int main(int argc, char** argv) {
    // Window tests never need a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The program's theme: its style sheet decides fonts the way it does for the user.
    Theme::combostyle().use();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The import preview, driven as a person does: one column's key changed in its drop-down, then
// "导入"; or "取消", which stores nothing.
TEST(WorkWindowUi, ImportPreviewCorrectsAColumnOrCancels) {
    const fs::path table = fs::path(SENDRILO_TEST_DATA) / "soil_county.xlsx";
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancel" : "import");
        Window w;
        const std::string before = json_dump(test_document(w.state));
        w.dialogs.files.push_back(table);
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            seen = true;
            // The offscreen platform leaves no window active after an earlier one closed.
            dialog->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
            auto* grid = dialog->findChild<QTableWidget*>();
            ASSERT_NE(grid, nullptr);
            // Column 8 is 缓效钾: make it the potassium, leaving 速效钾 out.
            auto* box = qobject_cast<QComboBox*>(grid->cellWidget(0, 7));
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->currentText(), "不导入");
            if (!cancel) {
                sendrilo::testing::pick_from_list(box, "钾");
                box = qobject_cast<QComboBox*>(grid->cellWidget(0, 8));
                EXPECT_EQ(box->currentText(), "不导入");
            }
            for (auto* button : dialog->findChildren<QPushButton*>())
                if (button->text() == (cancel ? "取消" : "导入"))
                    QTest::mouseClick(button, Qt::LeftButton);
        });
        w.menu("导入数据");
        EXPECT_TRUE(QTest::qWaitFor([&] { return seen && !QApplication::activeModalWidget(); }, 5000));
        if (cancel) {
            EXPECT_EQ(json_dump(test_document(w.state)), before);
            continue;
        }
        ASSERT_EQ(w.records().size(), 5u);
        EXPECT_EQ(w.records()[3]["钾"], 812.0);
        EXPECT_EQ(w.records()[4]["钾"], 790.0);
        EXPECT_EQ(w.records()[3]["地块"], "3");
    }
}


// On a small or low window every text is read whole: the soil values' digits, a long sample
// number in 地块 (its first letter too), the formula buttons' labels, and the notice of the
// critical values, which stays clear of 省钱配方.
TEST(WorkWindowUi, TextsAreReadWholeOnASmallWindow) {
    Json plots = county();
    plots[0]["地块"] = "SD-2023-0917";
    plots[0]["磷"] = 115.6;
    Window w(plots);
    for (const QSize size : {QSize(1000, 530), QSize(900, 600), QSize(800, 560)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        w.win->resize(size);
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        for (const char* field : {"有效氮", "有效磷", "pH"})
            EXPECT_TRUE(sendrilo::testing::shows_whole(w.edit(field), w.edit(field)->text()));
        EXPECT_TRUE(sendrilo::testing::shows_whole(w.edit("地块"), QStringLiteral("SD-2023-0917")));
        for (const char* label : {"精准配方", "快捷配方", "施肥方法", "施肥原理", "省钱配方"}) {
            QPushButton* b = w.win->button(QString::fromUtf8(label));
            EXPECT_TRUE(sendrilo::testing::shows_whole(b, QString::fromUtf8(label) + "(" +
                                                              b->text().at(b->text().size() - 2) +
                                                              ")", 3))
                << label;
        }
    }
    w.menu("临界值");
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    QLabel* title = nullptr;
    for (auto* l : w.win->findChildren<QLabel*>())
        if (l->text().contains(QStringLiteral("正在显示和修改临界值"))) title = l;
    ASSERT_NE(title, nullptr);
    const QString notice = QStringLiteral("正在显示和修改临界值（对所有地块有效）");
    EXPECT_TRUE(sendrilo::testing::shows_whole(title, notice));
    QPushButton* cheapest = w.win->button(QStringLiteral("省钱配方"));
    const QRect ink = sendrilo::testing::shown_ink(title).translated(title->pos());
    EXPECT_LT(ink.right(), cheapest->geometry().left());
}

// Tab from the first box of the window reaches the village in a few presses, through the soil
// values in their order and the levels above the village.
TEST(WorkWindowUi, TabReachesTheVillageThroughTheRecordsFields) {
    Window w;
    w.focus("目标产量");
    std::vector<std::string> visited;
    int presses = 0;
    auto named = [&](QWidget* f) -> std::string {
        for (QWidget* at = f; at; at = at->parentWidget())
            if (!at->objectName().isEmpty()) return at->objectName().toStdString();
        return "?";
    };
    while (presses < 80 && named(QApplication::focusWidget()) != "村") {
        w.key(Qt::Key_Tab);
        ++presses;
        visited.push_back(named(QApplication::focusWidget()));
    }
    EXPECT_LE(presses, 25);
    std::vector<std::string> wanted{"行穴距", "肥料形态", "养分含量"};
    for (const auto& v : crop_soil_values("花生")) wanted.push_back(v.field);
    for (const char* level : {"省", "市", "县", "乡", "村"}) wanted.push_back(level);
    EXPECT_EQ(visited, wanted);
}
