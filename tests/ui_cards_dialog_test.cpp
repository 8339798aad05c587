// "施肥建议卡" in the work window, driven as a person does: the menu command, the
// layout picked from its list, the office typed, "生成建议卡…"; the PDF is written and opened.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>
#include <QTableWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include "bank_testing.h"
#include "core/databank/file_write.h"
#include "temp_folder.h"
#include "tests/test_doubles.h"
#include "ui/bank_sync.h"
#include "ui/plot_table_window.h"
#include "ui/work_window.h"
#include "ui_input.h"
#include "window_test_main.h"
#include "work_desk.h"

using namespace sendrilo;
namespace fs = std::filesystem;

namespace {

// The shipped plots and five households of 东山村一组 without a test, one with a phone.
Json household_bank() {
    Json b = *json_parse(*read_file(fs::path(SENDRILO_SOURCE_DIR) / "assets" / "data_bank_施肥(begin).txt"));
    Json& records = b["土壤养分"];
    for (int i = 0; i < 5; ++i) {
        Json h = Json::object();
        for (const char* key : {"省", "市", "县", "乡", "村", "屯"}) h[key] = records[0][key];
        h["地块"] = std::to_string(i + 20) + "号地";
        h["户主"] = "农户" + std::to_string(i);
        if (i == 0) h["联系电话"] = "13800000000";
        records.push_back(h);
    }
    return b;
}

struct Window {
    sendrilo::testing::TempFolder temp;
    AppState state;
    ScriptedDialogs dialogs;
    CapturingDocumentSink documents;
    std::unique_ptr<WorkWindowWidget> win;

    Window() {
        state.back_path = temp.path();
        test_document(state) = household_bank();
        win = std::make_unique<WorkWindowWidget>(state, dialogs, documents);
        win->resize(1000, 600);
        win->show();
        win->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(win.get()));
    }
};

QPushButton* button(QWidget* dialog, const QString& text) {
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

// In the dialog the next command opens: the layout, the office typed over, .docx and the short
// messages ticked, then "生成建议卡…" and "关闭". A picture of the dialog goes to `shot`.
// Runs `then` on the modal dialog of that title once it shows, never waiting inside another
// dialog's event loop.
void when_dialog(const QString& title, std::function<void(QWidget*)> then, int tries = 200) {
    QTimer::singleShot(10, [=] {
        QWidget* w = QApplication::activeModalWidget();
        if (w && w->isVisible() && w->windowTitle() == title) return then(w);
        if (tries == 0) return ADD_FAILURE() << "no dialog " << title.toStdString();
        when_dialog(title, then, tries - 1);
    });
}

void answer_cards_dialog(const QString& layout, const QString& office, const fs::path& shot,
                         QStringList* scopes) {
    when_dialog("施肥建议卡", [=](QWidget* dialog) {
        for (QRadioButton* r : dialog->findChildren<QRadioButton*>()) *scopes << r->text();
        auto* per_page = dialog->findChild<QComboBox*>();
        sendrilo::testing::pick_from_list(per_page, layout);
        QLineEdit* name = dialog->findChildren<QLineEdit*>().front();
        QTest::mouseDClick(name, Qt::LeftButton);
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        // Chinese arrives from an input method as a commit.
        QInputMethodEvent commit;
        commit.setCommitString(office);
        QApplication::sendEvent(name, &commit);
        QTest::keyClick(name, Qt::Key_Tab);
        for (QCheckBox* c : dialog->findChildren<QCheckBox*>())
            if (c->text().startsWith("另写")) QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(8, c->height() / 2));
        QTest::qWait(400);  // the preview follows the typing once it pauses
        dialog->grab().save(QString::fromStdString(shot.string()));
        QTest::mouseClick(button(dialog, "生成建议卡…"), Qt::LeftButton);
        QTest::mouseClick(button(dialog, "关闭"), Qt::LeftButton);
    });
}

}  // namespace

TEST(CardsDialogUi, TheVillagesCardsAreWrittenAsPdfDocxAndMessagesAndThePdfOpened) {
    Window w;
    const fs::path out = w.temp.path() / "卡片";
    fs::create_directories(out);
    w.dialogs.folders.push_back(out);
    QStringList scopes;
    // The batch's scopes: the village, then the cards instead of formula documents.
    sendrilo::testing::answer_batch_dialog("本村", "施肥建议卡");
    answer_cards_dialog("每页 2 张", "东山镇农技站", fs::path(QT_TESTCASE_BUILDDIR) / "cards-dialog.png",
                        &scopes);
    sendrilo::testing::click_menu(w.win->menu_bar(), "批量配方");

    EXPECT_EQ(scopes, QStringList{"所选的 7 个地块和农户"});
    ASSERT_FALSE(w.dialogs.messages.empty());
    const std::string text = w.dialogs.messages.back().text;
    // 东山村: its two sampled plots and the five households.
    EXPECT_NE(text.find("已生成建议卡：7张（其中参照同屯或同村化验结果：5张）"), std::string::npos)
        << text;
    EXPECT_NE(text.find("已写入短信 1 条"), std::string::npos) << text;
    ASSERT_EQ(w.dialogs.opened.size(), 1u);
    EXPECT_EQ(w.dialogs.opened[0], out / "建议卡.pdf");
    EXPECT_TRUE(fs::exists(out / "建议卡.docx"));
    EXPECT_TRUE(fs::exists(out / "短信.csv"));
    // Four pages at two to a page; the office typed is on the cards and kept for next time.
    const std::string pdf = *read_file(out / "建议卡.pdf");
    std::size_t pages = 0;
    for (std::size_t at = pdf.find("/Type /Page\n"); at != std::string::npos;
         at = pdf.find("/Type /Page\n", at + 1))
        ++pages;
    if (pages == 0)
        for (std::size_t at = pdf.find("/Type /Page"); at != std::string::npos;
             at = pdf.find("/Type /Page", at + 1))
            pages += pdf.compare(at, 12, "/Type /Pages") != 0;
    EXPECT_EQ(pages, 4u);
    EXPECT_NE(read_file(w.temp.path() / "建议卡设置.txt").value_or("").find("东山镇农技站"),
              std::string::npos);
}

TEST(CardsDialogUi, AHouseholdTypedInThePlotTableGetsTheCardOfItsOwnHamletsSample) {
    sendrilo::testing::WorkDesk desk(household_bank());
    WorkWindowWidget& work = *desk.work;
    AppState& state = desk.state;
    ScriptedDialogs& dialogs = desk.dialogs;
    const sendrilo::testing::TempFolder& temp = desk.temp;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&work));
    // "编辑" → "地块一览", with the mouse.
    sendrilo::testing::click_last_command(work.menu_bar(), "编辑");
    PlotTableWindow* table = work.plot_table();
    ASSERT_TRUE(table && QTest::qWaitForWindowActive(table));

    // The sampled plot 东山村一组 1号地 chosen, a household added beside it and its name typed.
    QTableView* view = table->table();
    const std::size_t before = state.bank.records()->size();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(0, 0)).center());
    sendrilo::testing::click_menu(table->menu_bar(), "新增农户");
    ASSERT_EQ(state.bank.records()->size(), before + 1);
    QWidget* editor = QApplication::focusWidget();
    ASSERT_TRUE(qobject_cast<QLineEdit*>(editor));
    QInputMethodEvent commit;
    commit.setCommitString("王五");
    QApplication::sendEvent(editor, &commit);
    EXPECT_EQ(qobject_cast<QLineEdit*>(editor)->text().toStdString(), "王五");
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::qWait(20);
    const Json added = (*state.bank.records())[before];
    EXPECT_EQ(added["村"], "东山村");
    EXPECT_EQ(added["屯"], "一组");
    EXPECT_EQ(added["地块"], "");
    EXPECT_EQ(added["户主"], "王五");

    // Its card, from the row still chosen.
    const fs::path out = temp.path() / "卡片";
    fs::create_directories(out);
    dialogs.folders.push_back(out);
    QStringList scopes;
    when_dialog("施肥建议卡", [&](QWidget* dialog) {
        for (QRadioButton* r : dialog->findChildren<QRadioButton*>()) scopes << r->text();
        QTest::mouseClick(button(dialog, "生成建议卡…"), Qt::LeftButton);
        QTest::mouseClick(button(dialog, "关闭"), Qt::LeftButton);
    });
    sendrilo::testing::click_menu(table->menu_bar(), "施肥建议卡");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialogs.messages.empty(); }, 5000));
    EXPECT_EQ(scopes, QStringList{"所选的 1 个地块和农户"});
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_NE(dialogs.messages.back().text.find("已生成建议卡：1张（其中参照同屯或同村化验结果：1张）"),
              std::string::npos)
        << dialogs.messages.back().text;
    table->close();
}

// A village committee's household list (no 省, 市, 县, no soil values) imported through the preview,
// its unrecognised column mapped by hand, then the cards of the township's rows in 地块一览.
TEST(CardsDialogUi, AHouseholdListImportedThroughThePreviewGetsTheCardsOfItsVillagesSamples) {
    sendrilo::testing::WorkDesk desk(*json_parse(
        *read_file(fs::path(SENDRILO_SOURCE_DIR) / "assets" / "data_bank_施肥(begin).txt")));
    WorkWindowWidget& work = *desk.work;
    AppState& state = desk.state;
    ScriptedDialogs& dialogs = desk.dialogs;
    const sendrilo::testing::TempFolder& temp = desk.temp;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&work));
    const std::size_t before = state.bank.records()->size();

    const fs::path list = temp.path() / "农户名单.csv";
    ASSERT_TRUE(write_file_atomic(list, "序号,乡镇,村,组,农户姓名,小地名,面积（亩）,联系电话\n"
                                        "1,大店镇,东山村,一组,张三,河滩地,2.5,13800000001\n"
                                        "2,大店镇,东山村,三组,李四,岭上,1.8,013800000002\n"
                                        "3,大店镇,北沟村,一组,赵六,沟底,2,13800000003\n"));
    dialogs.files.push_back(list);
    bool previewed = false;
    when_dialog("导入预览 — 农户名单.csv", [&](QWidget* dialog) {
        auto* grid = dialog->findChild<QTableWidget*>();
        ASSERT_TRUE(grid);
        // The keys offered above each column: the household's are recognised, 小地名 is not.
        QStringList keys;
        int place_name = -1;
        for (int c = 0; c < grid->columnCount(); ++c) {
            keys << qobject_cast<QComboBox*>(grid->cellWidget(0, c))->currentText();
            if (grid->item(2, c) && grid->item(2, c)->text() == "小地名") place_name = c;
        }
        EXPECT_EQ(keys, (QStringList{"不导入", "乡", "村", "屯", "户主", "不导入", "面积", "联系电话"}));
        ASSERT_GE(place_name, 0);
        sendrilo::testing::pick_from_list(qobject_cast<QComboBox*>(grid->cellWidget(0, place_name)),
                                          "地块");
        bool said = false;
        for (QLabel* l : dialog->findChildren<QLabel*>())
            said |= l->text().contains("表中没有化验值：记录作为没有化验的农户保存");
        EXPECT_TRUE(said);
        previewed = true;
        QTest::mouseClick(button(dialog, "导入"), Qt::LeftButton);
    });
    sendrilo::testing::click_menu(work.menu_bar(), "导入数据");
    ASSERT_TRUE(previewed);
    ASSERT_EQ(state.bank.records()->size(), before + 3);
    const Json li = (*state.bank.records())[before + 1];
    EXPECT_EQ(li["户主"], "李四");
    EXPECT_EQ(li["地块"], "岭上");
    EXPECT_EQ(li["面积"], 1.8);
    EXPECT_EQ(li["联系电话"], "013800000002");  // a phone number stays text, its 0 kept

    // 地块一览: the township's rows, the first clicked and the last shift-clicked.
    sendrilo::testing::click_last_command(work.menu_bar(), "编辑");
    PlotTableWindow* table = work.plot_table();
    ASSERT_TRUE(table && QTest::qWaitForWindowActive(table));
    QTest::mouseClick(table->search(), Qt::LeftButton);
    QInputMethodEvent commit;
    commit.setCommitString("大店镇");
    QApplication::sendEvent(table->search(), &commit);
    QTableView* view = table->table();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model()->rowCount() == 7; }, 2000));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(0, 0)).center());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      view->visualRect(view->model()->index(6, 0)).center());

    const fs::path out = temp.path() / "卡片";
    fs::create_directories(out);
    dialogs.folders.push_back(out);
    QStringList scopes;
    when_dialog("施肥建议卡", [&](QWidget* dialog) {
        for (QRadioButton* r : dialog->findChildren<QRadioButton*>()) scopes << r->text();
        for (QCheckBox* c : dialog->findChildren<QCheckBox*>())
            if (c->text().startsWith("另写短信"))
                QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(8, c->height() / 2));
        QTest::mouseClick(button(dialog, "生成建议卡…"), Qt::LeftButton);
        QTest::mouseClick(button(dialog, "关闭"), Qt::LeftButton);
    });
    sendrilo::testing::click_menu(table->menu_bar(), "施肥建议卡");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialogs.opened.empty(); }, 5000));
    EXPECT_EQ(scopes, QStringList{"所选的 7 个地块和农户"});
    ASSERT_FALSE(dialogs.messages.empty());
    const std::string text = dialogs.messages.back().text;
    // The four sampled plots, 张三 by his 屯's sample, 李四 by his village's; 北沟村 has none.
    EXPECT_NE(text.find("已生成建议卡：6张（其中参照同屯或同村化验结果：2张）"), std::string::npos) << text;
    EXPECT_NE(text.find("第" + std::to_string(before + 3) + "条（大店镇北沟村一组 沟底 赵六）：本村没有化验地块"),
              std::string::npos)
        << text;
    const std::string sms = read_file(out / "短信.csv").value_or("");
    EXPECT_NE(sms.find("\r\n13800000001,东山村张三：每亩施"), std::string::npos) << sms;
    EXPECT_NE(sms.find("\r\n013800000002,东山村李四："), std::string::npos) << sms;
    EXPECT_EQ(sms.find("13800000003"), std::string::npos) << sms;
    table->close();
}

int main(int argc, char** argv) {
    return sendrilo::testing::run_window_tests(argc, argv);
}
