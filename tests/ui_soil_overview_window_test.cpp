// The soil overview window driven as a person does: the work window's menu command, a click on
// a bar, the picture export.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QHeaderView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>

#include <fstream>
#include <sstream>

#include "bank_testing.h"
#include "core/formula/soil_overview.h"
#include "tests/test_doubles.h"
#include "ui/soil_overview_window.h"
#include "ui/work_window.h"
#include "ui_input.h"
#include "work_fixture.h"

using namespace sendrilo;
using sendrilo::testing::click_menu;
using sendrilo::testing::plot;

namespace {

// Phosphorus is short in two of the three plots of 东山村, nitrogen in one; the fourth plot
// lies elsewhere.
Json village() {
    Json r = Json::array();
    r.push_back(plot({"山东省", "临沂市", "莒南县", "大店镇", "东山村", "一组", "1号地"},
                     {{"氮", 45.0}, {"磷", 10.0}, {"有机质", 12.0}, {"pH", 5.5}}));
    r.push_back(plot({"山东省", "临沂市", "莒南县", "大店镇", "东山村", "二组", "2号地"},
                     {{"氮", 80.0}, {"磷", 12.0}, {"有机质", 18.0}, {"pH", 7.9}}));
    r.push_back(plot({"山东省", "临沂市", "莒南县", "大店镇", "东山村", "二组", "3号地"},
                     {{"氮", 90.0}, {"磷", "<0.1"}, {"有机质", 25.0}, {"pH", 6.8}}));
    r.push_back(plot({"河南省", "开封市", "杞县", "城关镇", "张庄", "", "4"},
                     {{"氮", 20.0}, {"磷", 40.0}}));
    return r;
}

struct Bank {
    AppState state;
    ScriptedDialogs dialogs;
    explicit Bank(Json records = village()) {
        test_document(state) = Json::object();
        test_document(state)["土壤养分"] = std::move(records);
        test_document(state)["临界养分"] = Json{{"花生", sendrilo::testing::peanut_thresholds()}};
    }
};

void settle(QWidget* w) {
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
}

std::vector<std::string> village_texts() {
    return {"山东省", "", "", "", "东山村", "", ""};
}

}  // namespace

TEST(SoilOverviewUi, MenuCommandOpensOneOverviewOfTheShownPlotsVillageThatClosesWithTheWorkWindow) {
    Bank b;
    CapturingDocumentSink documents;
    auto work = std::make_unique<WorkWindowWidget>(b.state, b.dialogs, documents);
    work->resize(1000, 600);
    settle(work.get());
    ASSERT_EQ(work->text("地块"), "1号地");

    // The shown plot's village, not the plot alone; the range list narrows it.
    click_menu(work->menu_bar(), "土壤概况");
    auto overviews = work->findChildren<SoilOverviewWindow*>();
    ASSERT_EQ(overviews.size(), 1);
    QPointer<SoilOverviewWindow> first = overviews.front();
    EXPECT_TRUE(first->isWindow());
    EXPECT_EQ(first->windowTitle(), "土壤概况：山东省 临沂市 莒南县 大店镇 东山村（3 个地块）");
    EXPECT_EQ(first->plot_count(), 3u);
    EXPECT_TRUE(first->scope()->currentText().startsWith("到村："));

    // Again for a plot that names no 村 or 乡: its county. The new overview replaces the old one.
    for (const char* level : {"乡", "村"}) work->set_text(level, "");
    click_menu(work->menu_bar(), "土壤概况");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    overviews = work->findChildren<SoilOverviewWindow*>();
    ASSERT_EQ(overviews.size(), 1);
    QPointer<SoilOverviewWindow> second = overviews.front();
    EXPECT_EQ(second->windowTitle(), "土壤概况：山东省 临沂市 莒南县（3 个地块）");
    EXPECT_EQ(second->plot_count(), 3u);
    // The records were only read.
    EXPECT_FALSE(b.state.bank.changed());

    // The range widens the selection by keyboard: the last entry is every plot.
    second->scope()->setFocus();
    QTest::keyClick(second->scope(), Qt::Key_End);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
    overviews = work->findChildren<SoilOverviewWindow*>();
    ASSERT_EQ(overviews.size(), 1);
    QPointer<SoilOverviewWindow> all = overviews.front();
    EXPECT_EQ(all->windowTitle(), "土壤概况：全部地块（4 个地块）");
    EXPECT_FALSE(b.state.bank.changed());

    work.reset();
    EXPECT_TRUE(all.isNull());
}

TEST(SoilOverviewUi, ClickingABarShowsThatValuesHistogramWithItsCriticalLine) {
    Bank b;
    SoilOverviewWindow w(b.state, b.dialogs, village_texts());
    w.resize(1000, 600);
    settle(&w);
    // 有效磷: 2 of 2 below 15 (the "<0.1" missing); 碱解氮: 2 of 3 below 60. Shortest first.
    EXPECT_EQ(w.shown(), "有效磷");

    struct Case {
        const char* bar;  // clicked in the bar chart, or "" for a click in the table
        const char* row;
        std::optional<double> line;
        int bands;
    };
    const Case cases[] = {
        {"碱解氮", "", 60.0, 0},  // the lab's name, as the work window and 地块一览 say
        {"有效磷", "", 15.0, 0},
        {"", "有机质", std::nullopt, 0},  // organic matter: no critical line
        {"", "pH值", std::nullopt, 3},      // acid, neutral, alkaline bands within the range
    };
    for (const auto& c : cases) {
        const std::string name = *c.bar ? c.bar : c.row;
        SCOPED_TRACE(name);
        if (*c.bar) {
            QRect bar = w.bar_rect(c.bar);
            ASSERT_FALSE(bar.isEmpty());
            QTest::mouseClick(w.bar_view()->viewport(), Qt::LeftButton, {}, bar.center());
        } else {
            int row = 0;
            while (w.overview()[static_cast<std::size_t>(row)].名称 != name) ++row;
            QTableWidget* t = w.table();
            t->scrollTo(t->model()->index(row, 0));
            const QRect cell = t->visualRect(t->model()->index(row, 0));
            EXPECT_EQ(t->item(row, 0)->text(), QString::fromStdString(name));
            QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cell.center());
        }
        QApplication::processEvents();
        EXPECT_EQ(w.shown(), name);
        std::optional<double> line;
        int bands = 0;
        for (QAbstractSeries* s : w.histogram_view()->chart()->series()) {
            if (auto* l = qobject_cast<QLineSeries*>(s)) line = l->at(0).x();
            if (auto* a = qobject_cast<QAreaSeries*>(s); a && a->brush().color().alpha() < 255)
                ++bands;
        }
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(bands, c.bands);
    }
}

TEST(SoilOverviewUi, NoPlotsSelectedSaysSoAndDrawsNothing) {
    Bank b;
    SoilOverviewWindow w(b.state, b.dialogs, {"", "", "", "", "无此村", "", ""});
    settle(&w);
    EXPECT_EQ(w.plot_count(), 0u);
    EXPECT_EQ(w.windowTitle(), "土壤概况：无此村（0 个地块）");
    EXPECT_EQ(w.bar_view(), nullptr);
    EXPECT_EQ(w.histogram_view(), nullptr);
    EXPECT_EQ(w.shown(), "");
    bool said = false;
    for (QLabel* l : w.findChildren<QLabel*>()) said |= l->text() == "没有符合地点条件的地块。";
    EXPECT_TRUE(said);
    EXPECT_FALSE(w.menu_bar()->actions().front()->isEnabled());
}

TEST(SoilOverviewUi, ExportWritesPngAndOneLandscapePdfPageIntoTheFolderChosenOnce) {
    Bank b;
    QTemporaryDir dir;
    overview_picture_folder().reset();
    b.dialogs.folders.push_back(std::filesystem::path(dir.path().toStdString()));
    SoilOverviewWindow w(b.state, b.dialogs, village_texts());
    w.resize(1000, 600);
    settle(&w);
    click_menu(w.menu_bar(), "导出图片");
    const QString stem = dir.path() + "/土壤概况(山东省 东山村)";
    QImage png(stem + ".png");
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.width(), w.view()->width() * 2);
    std::ifstream in((stem + ".pdf").toStdString(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string pdf = ss.str();
    EXPECT_EQ(pdf.rfind("%PDF", 0), 0u);
    std::size_t pages = 0;
    for (std::size_t at = pdf.find("/Type /Page\n"); at != std::string::npos;
         at = pdf.find("/Type /Page\n", at + 1))
        ++pages;
    EXPECT_EQ(pages, 1u);
    EXPECT_NE(pdf.find("/MediaBox [0 0 842.000000 595.000000]"),
              std::string::npos);  // A4 landscape
    ASSERT_EQ(b.dialogs.messages.size(), 1u);
    EXPECT_EQ(b.dialogs.messages[0].kind, "information");

    // The second export goes to the same folder without asking.
    std::filesystem::remove((stem + ".png").toStdString());
    click_menu(w.menu_bar(), "导出图片");
    EXPECT_TRUE(QFile::exists(stem + ".png"));
    EXPECT_EQ(b.dialogs.messages.size(), 2u);
    overview_picture_folder().reset();
}

// The arrow keys in the table move the histogram along; the picture holds every row of the table
// (the window shows a few) and the histogram of the row selected.
TEST(SoilOverviewUi, TheHistogramFollowsTheKeysAndThePictureHoldsTheWholeTable) {
    Bank b;
    QTemporaryDir dir;
    overview_picture_folder() = std::filesystem::path(dir.path().toStdString());
    SoilOverviewWindow w(b.state, b.dialogs, village_texts());
    w.resize(1000, 600);
    settle(&w);
    QTableWidget* t = w.table();
    const auto name_of = [&](int row) { return w.overview()[static_cast<std::size_t>(row)].名称; };
    // From 有效氮 (row 0) down one row with the keyboard: 有效磷.
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {},
                      t->visualRect(t->model()->index(0, 0)).center());
    EXPECT_EQ(w.shown(), name_of(0));
    QTest::keyClick(t, Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_EQ(t->currentRow(), 1);
    EXPECT_EQ(w.shown(), name_of(1));

    const int rows_seen = t->rowAt(t->viewport()->height() - 1);
    ASSERT_GE(rows_seen, 0);
    ASSERT_LT(rows_seen + 1, t->rowCount()) << "the test needs rows out of sight";
    click_menu(w.menu_bar(), "导出图片");
    QImage png(dir.path() + "/土壤概况(山东省 东山村).png");
    ASSERT_FALSE(png.isNull());
    const int table_top = t->mapTo(w.view(), QPoint(0, 0)).y();
    const int whole_table = t->horizontalHeader()->height() + t->verticalHeader()->length();
    EXPECT_GE(png.height(), (table_top + whole_table) * 2);
    // The last row is drawn: its line of text is not white.
    const int last_row_y = (table_top + t->horizontalHeader()->height() +
                            t->verticalHeader()->sectionPosition(t->rowCount() - 1) +
                            t->rowHeight(0) / 2) * 2;
    ASSERT_LT(last_row_y, png.height());
    bool ink = false;
    for (int x = 0; x < png.width() && !ink; ++x) ink = qGray(png.pixel(x, last_row_y)) < 128;
    EXPECT_TRUE(ink);
    // The screen is as it was.
    EXPECT_EQ(t->rowAt(t->viewport()->height() - 1), rows_seen);
    EXPECT_EQ(w.shown(), name_of(1));
    overview_picture_folder().reset();
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
