// "肥料单价": every fertiliser's price in one table, typed in its cell with real keys and undone
// with Ctrl+Z.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QTableView>
#include <QTest>

#include "tests/test_doubles.h"
#include "ui/bank_sync.h"
#include "ui/price_table_window.h"
#include "ui/work_window.h"
#include "ui_input.h"
#include "window_test_main.h"
#include "work_desk.h"
#include "work_fixture.h"

using namespace sendrilo;

namespace {

Json bank() {
    const Json urea = {{"酸碱性", "中性"}, {"养分", {{"N", 46.0}}}, {"单价", 2.6}};
    const Json dap = {{"酸碱性", "中性"}, {"养分", {{"N", 18.0}, {"P2O5", 46.0}}}};
    const Json potash = {{"酸碱性", "中性"}, {"养分", {{"K2O", 300.0}}}};
    Json b = Json::object();
    b["肥料养分"] = {{"百分比(%)", {{"尿素", urea}, {"磷酸二铵", dap}}}, {"克/升", {{"液体钾肥", potash}}}};
    b["土壤养分"] = Json::array(
        {sendrilo::testing::plot({"山东省", "临沂市", "沂南县", "界湖镇", "李湾村", "", "3"}, {{"磷", 30.0}})});
    b["临界养分"] = Json{{"花生", sendrilo::testing::peanut_thresholds()}};
    return b;
}

struct Desk : sendrilo::testing::WorkDesk {
    PriceTableWindow* prices = nullptr;

    Desk() : WorkDesk(bank()) {
        sendrilo::testing::click_command(work->menu_bar(), "编辑", "肥料单价");
        prices = work->price_table();
        EXPECT_TRUE(prices);
        EXPECT_TRUE(QTest::qWaitForWindowActive(prices));
    }
    QTableView* view() { return prices->table(); }
    QString cell(int row, int column) { return view()->model()->index(row, column).data().toString(); }
    int row_of(const char* name) {
        for (int r = 0; r < view()->model()->rowCount(); ++r)
            if (cell(r, 0) == QString::fromUtf8(name)) return r;
        ADD_FAILURE() << name;
        return 0;
    }
    void click_price(int row) {
        const QRect r = view()->visualRect(view()->model()->index(row, PriceTableModel::kPriceColumn));
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Types over the price cell and takes it with Return.
    void type_price(int row, const QString& text) {
        click_price(row);
        for (QChar c : text) {
            QWidget* target = QApplication::focusWidget();
            QTest::sendKeyEvent(QTest::Press, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::qWait(20);  // the closed editor goes before the next edit
    }
    const Json& entry(const char* type, const char* name) {
        return (*state.bank.catalogue(type))[name];
    }
};

}  // namespace

TEST(PriceTable, PricesAreTypedInTheirCellsRefusedWhenBadAndUndone) {
    Desk d;
    ASSERT_EQ(d.view()->model()->rowCount(), 3);
    const int urea = d.row_of("尿素"), dap = d.row_of("磷酸二铵"), potash = d.row_of("液体钾肥");
    EXPECT_EQ(d.cell(urea, 1), QStringLiteral("百分比(%)"));
    EXPECT_EQ(d.cell(urea, 2), QStringLiteral("元/㎏"));
    EXPECT_EQ(d.cell(urea, 3), QStringLiteral("2.6"));
    EXPECT_EQ(d.cell(potash, 2), QStringLiteral("元/L"));
    EXPECT_EQ(d.cell(dap, 3), QString());
    EXPECT_EQ(d.prices->count()->text(), QStringLiteral("共 3 种肥料，已定价 1 种，未定价 2 种"));

    // A price typed over an empty cell is one step of the bank, named by the fertiliser.
    d.type_price(dap, QStringLiteral("3.2"));
    EXPECT_EQ(d.entry("百分比(%)", "磷酸二铵")["单价"], 3.2);
    EXPECT_EQ(d.state.bank.undo_name(), "修改 磷酸二铵 的单价");
    EXPECT_EQ(d.cell(dap, 3), QStringLiteral("3.2"));
    EXPECT_EQ(d.prices->count()->text(), QStringLiteral("共 3 种肥料，已定价 2 种，未定价 1 种"));
    d.type_price(potash, QStringLiteral("7"));
    EXPECT_EQ(d.entry("克/升", "液体钾肥")["单价"], 7.0);

    // A refused price says why; the cell shows what is stored and nothing changed.
    const std::string before = json_dump(d.state.bank.document());
    d.type_price(urea, QStringLiteral("-1"));
    ASSERT_FALSE(d.dialogs.messages.empty());
    EXPECT_EQ(d.dialogs.messages.back().kind, "warning");
    EXPECT_NE(d.dialogs.messages.back().text.find("单价(元/㎏)"), std::string::npos);
    EXPECT_EQ(d.cell(urea, 3), QStringLiteral("2.6"));
    EXPECT_EQ(json_dump(d.state.bank.document()), before);

    // An emptied cell removes the price.
    d.click_price(urea);
    QTest::keyClick(d.view(), Qt::Key_F2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::qWait(20);  // the editor is taken once the events run
    EXPECT_FALSE(d.entry("百分比(%)", "尿素").contains("单价"));
    EXPECT_EQ(d.cell(urea, 3), QString());

    // Ctrl+Z in the table takes the steps back one by one, and the cells follow.
    QTest::keyClick(d.view(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(d.cell(urea, 3), QStringLiteral("2.6"));
    QTest::keyClick(d.view(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(d.view(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(d.cell(dap, 3), QString());
    EXPECT_FALSE(d.entry("百分比(%)", "磷酸二铵").contains("单价"));
    EXPECT_FALSE(d.state.bank.changed());

    // A child of the work window: it closes with it.
    QPointer<PriceTableWindow> prices = d.prices;
    d.work.reset();
    EXPECT_TRUE(prices.isNull());
}

int main(int argc, char** argv) {
    return sendrilo::testing::run_window_tests(argc, argv);
}
