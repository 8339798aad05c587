// "地块一览" over the data bank, driven with real clicks and keys.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <optional>

#include "core/model/locations.h"
#include "temp_folder.h"
#include "tests/test_doubles.h"
#include "ui/bank_sync.h"
#include "ui/plot_table_window.h"
#include "ui/qt_text.h"
#include "ui/work_window.h"
#include "ui_input.h"
#include "window_test_main.h"
#include "work_desk.h"
#include "work_fixture.h"

using namespace sendrilo;
using sendrilo::testing::plot;

namespace {

// Opens the plot table from the work window's menu and works it with simulated clicks and keys,
// comparing the table, the bank and the work window. Each test builds its own Desk, whose windows
// share one AppState, so an edit in a cell can be read from the bank through record() and from the
// work window's fields. While the table is neither sorted nor filtered, a row number is also the
// record's position in the bank, and the tests rely on that. The four plots give 磷 a value above
// the limit, one below it and a text, and two of the villages contain 张庄.
Json bank() {
    Json b = Json::object();
    b["土壤养分"] = Json::array(
        {plot({"山东省", "临沂市", "沂南县", "界湖镇", "李湾村", "", "3"}, {{"磷", 30.0}}),
         plot({"山东省", "临沂市", "沂南县", "界湖镇", "李湾村", "", "4"}, {{"磷", 9.0}}),
         plot({"山东省", "青岛市", "莱西市", "院上镇", "张庄", "南屯", "7"}, {{"磷", "<0.1"}}),
         plot({"河南省", "开封市", "杞县", "城关镇", "大张庄", "", "1"}, {{"磷", 20.0}})});
    b["临界养分"] = Json{{"花生", sendrilo::testing::peanut_thresholds()}};
    return b;
}

struct Desk : sendrilo::testing::WorkDesk {
    PlotTableWindow* table = nullptr;

    explicit Desk(Json contents = bank()) : WorkDesk(std::move(contents)) { table = open_plot_table(); }
    QTableView* view() { return table->table(); }
    QString cell(int row, int column) { return view()->model()->index(row, column).data().toString(); }
    QString count() { return table->count()->text(); }
    int column(const char* title) {
        for (int c = 0; c < view()->model()->columnCount(); ++c)
            if (view()->model()->headerData(c, Qt::Horizontal).toString() == QString::fromUtf8(title))
                return c;
        ADD_FAILURE() << title;
        return 0;
    }
    void click_cell(int row, int column, Qt::KeyboardModifiers mods = {}) {
        view()->scrollTo(view()->model()->index(row, column));
        const QRect r = view()->visualRect(view()->model()->index(row, column));
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, mods, r.center());
    }
    // Types into the current cell and takes it with Return.
    void type_in_cell(int row, int column, const QString& text) {
        click_cell(row, column);
        for (QChar c : text) {
            QWidget* target = QApplication::focusWidget();
            QTest::sendKeyEvent(QTest::Press, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::qWait(20);  // the closed editor goes before the next edit
    }
    Json record(int i) { return (*state.bank.records())[static_cast<std::size_t>(i)]; }
};

TEST(PlotTable, ShowsSortsAndFiltersTheBankWithoutChangingIt) {
    Desk d;
    const std::string before = json_dump(d.state.bank.document());
    ASSERT_EQ(d.view()->model()->rowCount(), 4);
    for (int row = 0; row < 4; ++row)
        for (int level = 0; level < 7; ++level)
            EXPECT_EQ(d.cell(row, level).toStdString(),
                      location_text(d.record(row), location_levels()[level]));
    EXPECT_EQ(d.count(), QStringLiteral("显示 4 / 共 4 个地块"));
    // Red exactly as the work window: 9 is below 有效磷's 15, and so is the limit "<0.1".
    const int p = d.column("有效磷");
    EXPECT_EQ(d.view()->model()->index(1, p).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_FALSE(d.view()->model()->index(0, p).data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(d.view()->model()->index(2, p).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));

    // Sort by a soil value: numbers ascending, then texts.
    QHeaderView* header = d.view()->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(p) + 5, header->height() / 2));
    EXPECT_EQ(d.cell(0, p), QStringLiteral("9.0"));
    EXPECT_EQ(d.cell(2, p), QStringLiteral("30.0"));
    EXPECT_EQ(d.cell(3, p), QStringLiteral("<0.1"));

    // Levels, then a search over the names.
    sendrilo::testing::pick_from_list(d.table->level(0), QStringLiteral("山东省"));
    EXPECT_EQ(d.count(), QStringLiteral("显示 3 / 共 4 个地块"));
    EXPECT_EQ(d.table->level(1)->count(), 3);  // 全部, 临沂市, 青岛市
    sendrilo::testing::pick_from_list(d.table->level(1), QStringLiteral("临沂市"));
    EXPECT_EQ(d.count(), QStringLiteral("显示 2 / 共 4 个地块"));
    EXPECT_EQ(d.view()->verticalHeader()->count(), 2);
    EXPECT_EQ(d.cell(0, p), QStringLiteral("9.0"));  // still sorted
    sendrilo::testing::pick_from_list(d.table->level(1), QStringLiteral("全部"));
    sendrilo::testing::pick_from_list(d.table->level(0), QStringLiteral("全部"));
    EXPECT_EQ(d.count(), QStringLiteral("显示 4 / 共 4 个地块"));
    d.table->search()->setFocus();
    QTest::mouseClick(d.table->search(), Qt::LeftButton);
    for (QChar c : QStringLiteral("张庄"))
        QTest::sendKeyEvent(QTest::Click, d.table->search(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    EXPECT_EQ(d.count(), QStringLiteral("显示 2 / 共 4 个地块"));  // 张庄 and 大张庄
    EXPECT_EQ(json_dump(d.state.bank.document()), before);
}

// Plots imported from a lab table often carry only 乡 and 村: every level lists what the levels
// above it allow (all when they stand at 全部), with （空） for the plots that leave it empty.
TEST(PlotTable, EachLevelListsWhatTheLevelsAboveAllowEmptyIncluded) {
    Json b = bank();
    for (const Json& r : {plot({"", "", "", "界湖镇", "王庄村", "", "21"}),
                          plot({"", "", "", "界湖镇", "李湾村", "", "22"}),
                          plot({"", "", "", "院上镇", "", "", "23"})})
        b["土壤养分"].push_back(r);
    Desk d(b);
    auto items = [](QComboBox* box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
        return out;
    };
    EXPECT_EQ(items(d.table->level(0)), (QStringList{"全部", "（空）", "山东省", "河南省"}));
    // 乡 without 省, 市 or 县 picked.
    EXPECT_EQ(items(d.table->level(3)), (QStringList{"全部", "界湖镇", "院上镇", "城关镇"}));
    sendrilo::testing::pick_from_list(d.table->level(3), QStringLiteral("界湖镇"));
    EXPECT_EQ(d.count(), QStringLiteral("显示 4 / 共 7 个地块"));
    EXPECT_EQ(items(d.table->level(4)), (QStringList{"全部", "李湾村", "王庄村"}));
    sendrilo::testing::pick_from_list(d.table->level(4), QStringLiteral("李湾村"));
    EXPECT_EQ(d.count(), QStringLiteral("显示 3 / 共 7 个地块"));
    // A pick above that still allows the picks below keeps them; one that does not resets them.
    sendrilo::testing::pick_from_list(d.table->level(0), QStringLiteral("（空）"));
    EXPECT_EQ(d.table->level(3)->currentText(), QStringLiteral("界湖镇"));
    EXPECT_EQ(d.table->level(4)->currentText(), QStringLiteral("李湾村"));
    EXPECT_EQ(d.count(), QStringLiteral("显示 1 / 共 7 个地块"));
    EXPECT_EQ(d.cell(0, 6), QStringLiteral("22"));
    EXPECT_EQ(items(d.table->level(1)), (QStringList{"全部", "（空）"}));
    sendrilo::testing::pick_from_list(d.table->level(0), QStringLiteral("河南省"));
    EXPECT_EQ(d.table->level(3)->currentText(), QStringLiteral("全部"));
    EXPECT_EQ(d.table->level(4)->currentText(), QStringLiteral("全部"));
    EXPECT_EQ(d.count(), QStringLiteral("显示 1 / 共 7 个地块"));
    // The plots whose 村 is empty, wherever they lie.
    sendrilo::testing::pick_from_list(d.table->level(0), QStringLiteral("全部"));
    sendrilo::testing::pick_from_list(d.table->level(4), QStringLiteral("（空）"));
    EXPECT_EQ(d.count(), QStringLiteral("显示 1 / 共 7 个地块"));
    EXPECT_EQ(d.cell(0, 6), QStringLiteral("23"));
    // Deleted, the plot leaves the lists and the pick goes back to 全部; undone, it is back.
    d.click_cell(0, 0);
    d.dialogs.answers.push_back(true);
    sendrilo::testing::click_menu(d.table->menu_bar(), "删除所选");
    EXPECT_EQ(d.table->level(4)->currentText(), QStringLiteral("全部"));
    EXPECT_EQ(d.table->level(4)->findText(QStringLiteral("（空）")), -1);
    EXPECT_EQ(d.count(), QStringLiteral("显示 6 / 共 6 个地块"));
    QTest::keyClick(d.view(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(d.table->level(4)->findText(QStringLiteral("（空）")), 1);
}

// Each header click orders the rows as the cells show them (texts as QString compares them,
// soil values by number before texts), ties keeping the order before the click; the first
// paint is the bank's order.
TEST(PlotTable, HeaderClicksOrderRowsAsShownKeepingTiesInTheirOrder) {
    Json b = bank();
    Json& rs = b["土壤养分"];
    const Json more[] = {
        plot({"山东省", "", "", "", "", "", "5"}, {{"磷", 9.0}}),
        plot({"\xF0\xA0\x80\x80省", "", "", "", "", "", "6"}, {{"磷", 0.0}}),  // U+20000
        plot({"\xEF\xBD\x9E省", "", "", "", "", "", "11"}, {{"磷", "未检出"}}),  // U+FF5E
        plot({"", "", "", "", "", "", "8"}, {{"磷", -1.5}}),
        plot({"", "", "", "", "", "", "9"}, {{"磷", 1e3}})};
    for (const Json& r : more) rs.push_back(r);
    rs[7]["省"] = 12;      // a number: shown and compared as "12"
    rs[8].erase("磷");     // no result: shown empty, after every number
    rs[3]["地块"] = 10;
    Desk d(b);
    const int rows = static_cast<int>(rs.size());
    ASSERT_EQ(d.view()->model()->rowCount(), rows);
    // Bank order on opening, no sort shown.
    for (int row = 0; row < rows; ++row)
        EXPECT_EQ(d.cell(row, 6).toStdString(), location_text(d.record(row), "地块")) << row;
    EXPECT_EQ(d.view()->horizontalHeader()->sortIndicatorSection(), -1);

    auto shown = [&] {
        std::vector<std::string> plots;
        for (int row = 0; row < rows; ++row) plots.push_back(d.cell(row, 6).toStdString());
        return plots;
    };
    auto click_header = [&](int column) {
        QHeaderView* header = d.view()->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    const int p = d.column("有效磷");
    const int clicks[] = {0, 0, p, p, 6, 0};
    for (int column : clicks) {
        // What the rows must be: the order before, stably sorted by the column's cells.
        std::vector<int> order(rows);
        for (int row = 0; row < rows; ++row) order[row] = row;
        std::vector<QString> texts;
        std::vector<std::optional<double>> numbers;
        for (int row = 0; row < rows; ++row) {
            texts.push_back(d.cell(row, column));
            std::optional<double> n;
            const Json r = *std::find_if(rs.begin(), rs.end(), [&](const Json& x) {
                return q(location_text(x, "地块")) == d.cell(row, 6);
            });
            if (column == p && r.contains("磷") && r["磷"].is_number()) n = r["磷"].get<double>();
            numbers.push_back(n);
        }
        const bool descending = d.view()->horizontalHeader()->sortIndicatorSection() == column &&
                                d.view()->horizontalHeader()->sortIndicatorOrder() == Qt::AscendingOrder;
        auto less = [&](int a, int b) {
            if (numbers[a] && numbers[b]) return *numbers[a] < *numbers[b];
            if (numbers[a] || numbers[b]) return numbers[a].has_value();
            return QString::compare(texts[a], texts[b]) < 0;
        };
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return descending ? less(b, a) : less(a, b); });
        std::vector<std::string> expected;
        for (int row : order) expected.push_back(d.cell(row, 6).toStdString());
        click_header(column);
        EXPECT_EQ(shown(), expected) << column << (descending ? " descending" : "");
    }
    // An edit in a sorted table moves the row to its place.
    click_header(p);
    ASSERT_EQ(d.cell(0, 6), QStringLiteral("8"));  // -1.5
    d.type_in_cell(0, p, QStringLiteral("99"));
    EXPECT_EQ(d.cell(0, 6), QStringLiteral("6"));  // 0
    EXPECT_EQ(d.cell(5, 6), QStringLiteral("8"));  // after 30, before the texts
}

TEST(PlotTable, CellEditsRefuseBadValuesAndAreSeenInTheWorkWindow) {
    Desk d;
    const int p = d.column("有效磷");
    const std::string before = json_dump(d.state.bank.document());
    d.type_in_cell(0, p, QStringLiteral("abc"));
    EXPECT_EQ(json_dump(d.state.bank.document()), before);
    ASSERT_FALSE(d.dialogs.messages.empty());
    EXPECT_NE(d.dialogs.messages.back().text.find("abc"), std::string::npos);

    // Full-width digits become the number 12.5, a "<" value stays a text, and outer spaces are
    // cut. All three go into the same cell, so 未检出 is what the work window must show at the end.
    struct Case {
        QString typed;
        Json stored;
    } cases[] = {{QStringLiteral("１２.５"), 12.5}, {QStringLiteral("<0.05"), "<0.05"},
                 {QStringLiteral(" 未检出 "), "未检出"}};
    for (const auto& c : cases) {
        d.type_in_cell(0, p, c.typed);
        EXPECT_EQ(d.record(0)["磷"], c.stored) << c.typed.toStdString();
    }
    d.type_in_cell(0, d.column("村"), QStringLiteral(" 李湾新村 "));
    EXPECT_EQ(d.record(0)["村"], "李湾新村");
    // The work window shows the record 0 it has open at once.
    EXPECT_EQ(qobject_cast<QLineEdit*>(d.work->widget("有效磷"))->text(), QStringLiteral("未检出"));

    // One step per cell, undone from the table's keys.
    QTest::keyClick(d.view(), Qt::Key_Z, Qt::ControlModifier);
    // One Ctrl+Z takes back the village name, the last cell edited.
    EXPECT_EQ(d.record(0)["村"], "李湾村");
}

// The keyboard: Ctrl+F goes to the search, Delete deletes the selected plots after one
// question (undone with Ctrl+Z) and in the search deletes a letter only, Return shows the plot
// in the work window without editing the cell; F2 edits it.
TEST(PlotTable, KeysFindDeleteAndShowThePlot) {
    Desk d;
    const std::string before = json_dump(d.state.bank.document());
    d.click_cell(1, 0);
    QTest::keyClick(d.view(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), d.table->search());
    QTest::keyClicks(d.table->search(), "ab");
    QTest::keyClick(d.table->search(), Qt::Key_Home);
    QTest::keyClick(d.table->search(), Qt::Key_Delete);
    EXPECT_EQ(d.table->search()->text(), QStringLiteral("b"));
    EXPECT_EQ(d.state.bank.records()->size(), 4u);
    QTest::keyClick(d.table->search(), Qt::Key_Backspace);
    QTest::keyClick(d.table->search(), Qt::Key_Delete);
    EXPECT_TRUE(d.table->search()->text().isEmpty());

    d.click_cell(1, 0);
    d.dialogs.answers.push_back(false);
    QTest::keyClick(d.view(), Qt::Key_Delete);
    ASSERT_FALSE(d.dialogs.messages.empty());
    EXPECT_EQ(d.dialogs.messages.back().text, "删除 1 个地块（李湾村 4）？");
    EXPECT_EQ(d.state.bank.records()->size(), 4u);
    d.dialogs.answers.push_back(true);
    QTest::keyClick(d.view(), Qt::Key_Delete);
    ASSERT_EQ(d.state.bank.records()->size(), 3u);
    EXPECT_EQ(d.record(1)["地块"], "7");
    QApplication::processEvents();  // the undo command follows the new step
    QTest::keyClick(d.view(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(d.state.bank.records()->size(), 4u);

    d.click_cell(3, 0);
    QTest::keyClick(d.view(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(d.state.current_record_index, 3);
    EXPECT_EQ(qobject_cast<QComboBox*>(d.work->widget("村"))->currentText(), QStringLiteral("大张庄"));
    EXPECT_EQ(d.view()->findChild<QLineEdit*>(), nullptr);  // no cell editor opened
    d.table->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.table));
    d.click_cell(2, 0);
    QTest::keyClick(d.view(), Qt::Key_F2);
    EXPECT_NE(d.view()->findChild<QLineEdit*>(), nullptr);
    EXPECT_EQ(json_dump(d.state.bank.document()), before);
}

TEST(PlotTable, DeletesSelectedRowsWithOneQuestionAndDoubleClickShowsTheRecord) {
    Desk d;
    const std::string before = json_dump(d.state.bank.document());
    d.click_cell(0, 0);
    d.click_cell(2, 0, Qt::ControlModifier);
    // Queued before the command, which asks its question while the click is being handled.
    d.dialogs.answers.push_back(true);
    sendrilo::testing::click_menu(d.table->menu_bar(), "删除所选");
    ASSERT_FALSE(d.dialogs.messages.empty());
    EXPECT_EQ(d.dialogs.messages.back().text, "删除 2 个地块（李湾村 3 …）？");
    ASSERT_EQ(d.state.bank.records()->size(), 2u);
    // Plots 3, 4, 7, 1 lose positions 0 and 2, leaving 4 and 1. Removing 0 first and then 2 from
    // the shortened list would leave 4 and 7.
    EXPECT_EQ(d.record(0)["地块"], "4");
    EXPECT_EQ(d.record(1)["地块"], "1");
    EXPECT_EQ(d.count(), QStringLiteral("显示 2 / 共 2 个地块"));
    QTest::keyClick(d.view(), Qt::Key_Z, Qt::ControlModifier);
    // A single undo brings both plots back to their old places.
    EXPECT_EQ(json_dump(d.state.bank.document()), before);
    EXPECT_EQ(d.view()->model()->rowCount(), 4);

    const QRect r = d.view()->visualRect(d.view()->model()->index(3, 0));
    QTest::mouseClick(d.view()->viewport(), Qt::LeftButton, {}, r.center());
    QTest::qWait(20);
    QTest::mouseDClick(d.view()->viewport(), Qt::LeftButton, {}, r.center());
    QApplication::processEvents();
    EXPECT_EQ(d.state.current_record_index, 3);
    EXPECT_EQ(qobject_cast<QComboBox*>(d.work->widget("村"))->currentText(), QStringLiteral("大张庄"));
}

// The batch takes exactly the rows chosen in the table (the export takes the same positions:
// DocumentsSoilTable's test of 耕地参数表).
TEST(PlotTable, BatchTakesTheSelectedRows) {
    Desk d;
    sendrilo::testing::TempFolder out;
    d.click_cell(1, 0);
    d.click_cell(3, 0, Qt::ControlModifier);

    std::vector<std::string> places;
    // Stands in for the writer of batch files: it gets the chosen folder and returns the function
    // called for a plot, which here just notes the place.
    d.work->batch_writer = [&](const std::filesystem::path&) -> BatchOutput {
        return [&](const BatchPlot& plot, const FormulaDocument*) {
            places.push_back(plot.地点);
            return std::string();
        };
    };
    QStringList offered;
    // Armed before the command, because the modal dialog keeps the click from returning; the timer
    // fires inside the dialog's own event loop and answers it there.
    sendrilo::testing::answer_batch_dialog("所选地块", "精准配方", &offered);
    d.dialogs.answers.push_back(true);  // count missing values as 0, should any be asked
    d.dialogs.folders.push_back(out.path());
    sendrilo::testing::click_menu(d.table->menu_bar(), "批量配方");
    EXPECT_EQ(offered, QStringList{"所选地块：2 个地块"});
    EXPECT_EQ(places, (std::vector<std::string>{"山东省临沂市沂南县界湖镇李湾村4",
                                                "河南省开封市杞县城关镇大张庄1"}));

    // Nothing chosen: the table says so and runs nothing.
    d.view()->clearSelection();
    sendrilo::testing::click_menu(d.table->menu_bar(), "导出所选");
    EXPECT_EQ(d.dialogs.messages.back().text, "请先选择地块。");
}

}  // namespace

int main(int argc, char** argv) {
    return sendrilo::testing::run_window_tests(argc, argv);
}
