// "区域配方" from 地块一览, driven as a person does: an area typed into the table, the menu
// command, k, a fixed grade and urea set in the dialog, "设计", then "保存" and "导出"; and a long
// design cancelled.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>

#include "core/formula/blends.h"
#include "temp_folder.h"
#include "tests/test_doubles.h"
#include "ui/bank_sync.h"
#include "ui/blends_dialog.h"
#include "ui/plot_table_window.h"
#include "ui/work_window.h"
#include "ui_input.h"
#include "window_test_main.h"
#include "work_desk.h"

using namespace sendrilo;
namespace fs = std::filesystem;

namespace {

// Parses the shipped data bank, prices four of its fertilisers and, for copies above 1, adds
// copies - 1 more rounds of its plots. Plots of one round share a 地块 name such as 第1块.
Json seed(std::size_t copies = 1) {
    Json b = *json_parse(*read_file(fs::path(SENDRILO_SOURCE_DIR) / "assets" / "data_bank_施肥(begin).txt"));
    for (auto [name, price] : {std::pair{"尿素", 2.4}, {"磷酸一铵", 3.6}, {"过磷酸钙", 0.9}, {"硫酸钾", 4.2}})
        b["肥料养分"]["百分比(%)"][name]["单价"] = price;
    // A copy taken before the loop: push_back below grows the same array, and walking it live
    // would invalidate the iterators and take in plots just added.
    const Json plots = b["土壤养分"];
    for (std::size_t c = 1; c < copies; ++c)
        for (Json p : plots) {
            p["地块"] = "第" + std::to_string(c) + "块";
            b["土壤养分"].push_back(p);
        }
    return b;
}

struct Desk : sendrilo::testing::WorkDesk {
    PlotTableWindow* table = nullptr;

    explicit Desk(Json contents) : WorkDesk(std::move(contents)) { table = open_plot_table(); }
    // Finds a column by its shown title, so the tests don't depend on column order. An unknown
    // title is recorded as a failure and gives 0, since ASSERT macros can't be used in a function
    // that returns a value.
    int column(const char* title) {
        QAbstractItemModel* m = table->table()->model();
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal).toString() == QString::fromUtf8(title)) return c;
        ADD_FAILURE() << title;
        return 0;
    }
    // Scrolls first, because the click lands on the cell only while it lies in the viewport. Focus
    // is looked up again for each character: the first one can open an editor, which then has to
    // get the rest. Return ends the entry.
    void type_in_cell(int row, int column, const QString& text) {
        QTableView* view = table->table();
        view->scrollTo(view->model()->index(row, column));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(row, column)).center());
        for (QChar c : text) {
            QWidget* target = QApplication::focusWidget();
            QTest::sendKeyEvent(QTest::Press, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::qWait(20);
    }
};

// Runs `then` on the blends dialog once it shows, outside any other dialog's event loop.
void when_blends_dialog(std::function<void(BlendsDialog*)> then, int tries = 300) {
    // Call this before the command that opens the dialog, since a modal dialog can hold up the
    // caller until it closes. With tries = 300 there are 301 looks 10 ms apart, about 3 s, before
    // the failure. `then` is copied along, but what it captures by reference must still be alive
    // when it runs.
    QTimer::singleShot(10, [=] {
        auto* d = dynamic_cast<BlendsDialog*>(QApplication::activeModalWidget());
        if (d && d->isVisible()) return then(d);
        if (tries == 0) return ADD_FAILURE() << "no blends dialog";
        when_blends_dialog(then, tries - 1);
    });
}

// Clears the old value before typing, or the new text would be mixed into it. Tab moves the focus
// on, which is when an edit field reports editingFinished.
void replace_text(QWidget* w, const QString& text) {
    QTest::mouseClick(w, Qt::LeftButton);
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Delete);
    QTest::keyClicks(w, text);
    QTest::keyClick(w, Qt::Key_Tab);
}

}  // namespace

TEST(BlendsDialogUi, DesignedFromThePlotTableSavedAndExported) {
    Desk d(seed());
    const std::size_t plots = d.state.bank.records()->size();
    // An area typed in the table; a word there is refused.
    d.type_in_cell(0, d.column("面积(亩)"), "2.5");
    EXPECT_EQ((*d.state.bank.records())[0]["面积"], 2.5);
    d.type_in_cell(1, d.column("面积(亩)"), "x");
    EXPECT_FALSE((*d.state.bank.records())[1].contains("面积"));
    ASSERT_FALSE(d.dialogs.messages.empty());
    EXPECT_NE(d.dialogs.messages.back().text.find("面积须为大于 0 的亩数"), std::string::npos);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Every row chosen.
    QTest::keyClick(d.table->table(), Qt::Key_A, Qt::ControlModifier);

    const fs::path out = d.temp.path() / "导出";
    fs::create_directories(out);
    d.dialogs.folders.push_back(out);
    std::string grade0, summary, scope;
    int grade_rows = 0;
    when_blends_dialog([&](BlendsDialog* b) {
        replace_text(b->k(), "2");
        replace_text(b->fixed(), "13-15-17");
        sendrilo::testing::pick_from_list(b->topdress(), "尿素");
        EXPECT_TRUE(b->chloride_free()->isChecked());  // peanut
        QTest::mouseClick(b->design_button(), Qt::LeftButton);
        // Keeps the event loop turning for up to 20 s until there is a result to save. EXPECT and
        // not ASSERT: a return here would leave the dialog open.
        EXPECT_TRUE(QTest::qWaitFor([&] { return b->save_button()->isEnabled(); }, 20000));
        grade_rows = b->grades()->rowCount();
        grade0 = b->grades()->item(0, 0)->text().toStdString();
        summary = b->summary()->text().toStdString();
        scope = b->where()->text().toStdString();
        EXPECT_EQ(b->progress()->value(), 100);
        QTest::qWait(100);  // the chart lays out its axes
        b->grab().save(QString::fromStdString((fs::path(QT_TESTCASE_BUILDDIR) / "blends-dialog.png").string()));
        QTest::mouseClick(b->save_button(), Qt::LeftButton);
        QTest::mouseClick(b->export_button(), Qt::LeftButton);
        for (QPushButton* p : b->findChildren<QPushButton*>())
            if (p->text() == "关闭") QTest::mouseClick(p, Qt::LeftButton);
    });
    sendrilo::testing::click_menu(d.table->menu_bar(), "区域配方");
    QTest::qWait(50);

    // k is 2 and one grade is fixed, so the design adds one grade of its own; the fixed one is row
    // 0.
    EXPECT_EQ(grade_rows, 2);
    EXPECT_EQ(grade0, "13-15-17（无氯）");
    EXPECT_NE(summary.find("单一配方 13-15-17"), std::string::npos) << summary;
    // Plot 0 got its 2.5 above, so with 16 shipped plots the text counts 15.
    EXPECT_NE(summary.find(std::to_string(plots - 1) + " 个地块没有面积，按 1 亩计"), std::string::npos)
        << summary;
    EXPECT_EQ(scope, "");  // the shipped plots lie in several provinces
    const auto designs = saved_designs(d.state.bank.content());
    ASSERT_EQ(designs.size(), 1u);
    EXPECT_EQ(designs[0].grades.size(), 2u);
    EXPECT_EQ(grade_text(designs[0].grades[0], true), "13-15-17（无氯）");
    ASSERT_TRUE(designs[0].topdress);
    EXPECT_EQ(designs[0].topdress->name, "尿素");
    EXPECT_TRUE(d.state.bank.can_undo());
    EXPECT_TRUE(fs::exists(out / "配方表.xlsx"));
}

TEST(BlendsDialogUi, ALongDesignIsCancelled) {
    // The 16 shipped plots and 299 added rounds of 16, so that the design is still running when it
    // is cancelled.
    Desk d(seed(300));  // 4,800 plots
    bool cancelled = false;
    when_blends_dialog([&](BlendsDialog* b) {
        replace_text(b->k(), "8");
        QTest::mouseClick(b->design_button(), Qt::LeftButton);
        EXPECT_TRUE(b->cancel_button()->isEnabled());
        QTest::mouseClick(b->cancel_button(), Qt::LeftButton);
        // The design button coming back marks the end of the cancelled run; the text and the save
        // button are read after that.
        EXPECT_TRUE(QTest::qWaitFor([&] { return b->design_button()->isEnabled(); }, 20000));
        cancelled = b->summary()->text() == "已取消设计。" && !b->save_button()->isEnabled();
        for (QPushButton* p : b->findChildren<QPushButton*>())
            if (p->text() == "关闭") QTest::mouseClick(p, Qt::LeftButton);
    });
    sendrilo::testing::click_menu(d.table->menu_bar(), "区域配方");
    QTest::qWait(50);
    // Also false if the dialog never showed, since the callback is what sets it.
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(saved_designs(d.state.bank.content()).empty());
}

int main(int argc, char** argv) {
    return sendrilo::testing::run_window_tests(argc, argv);
}
