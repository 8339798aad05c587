// The import preview driven as a person does: the worksheet switched in its list, the unit and
// its conversion read above a column, the questionable values listed, "导入" and "取消".

#include <gtest/gtest.h>

#include <fstream>

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "bank_testing.h"
#include "temp_folder.h"
#include "ui/import_preview.h"
#include "ui/qt_dialogs.h"
#include "ui_input.h"
#include "window_test_main.h"

namespace sendrilo {
namespace {

namespace fs = std::filesystem;
const fs::path kData = SENDRILO_TEST_DATA;

QString unit_above(QTableWidget* grid, const QString& header) {
    for (int c = 0; c < grid->columnCount(); ++c)
        for (int r = 2; r < 6; ++r)
            if (auto* item = grid->item(r, c); item && item->text() == header)
                return grid->item(1, c) ? grid->item(1, c)->text() : QString();
    return "?";
}

QPushButton* button(QWidget& d, const char* text) {
    for (auto* b : d.findChildren<QPushButton*>())
        if (b->text() == QString::fromUtf8(text)) return b;
    return nullptr;
}

TEST(ImportPreviewUi, SheetSwitchUnitsQuestionableValuesImportAndCancel) {
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancel" : "import");
        AppState state;
        test_document(state) = Json::parse(R"({"土壤养分": []})");
        ImportPlan plan = plan_import(kData / "soil_lab_report.xlsx");
        ImportPreviewDialog dialog(plan, state);
        dialog.resize(1000, 600);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        auto* grid = dialog.findChild<QTableWidget*>();
        auto* list = dialog.findChild<QListWidget*>();
        ASSERT_TRUE(grid && list);
        QComboBox* sheet = nullptr;
        for (auto* box : dialog.findChildren<QComboBox*>())
            if (box->findText(QStringLiteral("封面")) >= 0) sheet = box;
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->currentText(), QStringLiteral("检测结果"));  // the sheet with the table
        EXPECT_EQ(unit_above(grid, QStringLiteral("交换性钙")), QStringLiteral("mg/kg ÷200.4 换算为 cmol/kg"));
        EXPECT_EQ(unit_above(grid, QStringLiteral("有机质")), QStringLiteral("% ×10 换算为 g/kg"));
        EXPECT_TRUE(list->isHidden());  // the doubtful values of this sheet are in a hidden row

        // The cover holds no table: nothing can be imported from it.
        testing::pick_from_list(sheet, QStringLiteral("封面"));
        EXPECT_FALSE(button(dialog, "导入")->isEnabled());
        testing::pick_from_list(sheet, QStringLiteral("检测结果"));
        EXPECT_TRUE(button(dialog, "导入")->isEnabled());

        QTest::mouseClick(button(dialog, cancel ? "取消" : "导入"), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), cancel ? QDialog::Rejected : QDialog::Accepted);
    }
}

// A table whose doubtful values are in plain rows lists each with its row, column and reason.
TEST(ImportPreviewUi, QuestionableValuesAreListedBeforeAnythingIsStored) {
    const testing::TempFolder dir;
    const fs::path file = dir / "化验.csv";
    std::ofstream(file) << "地块,有效磷,pH\n1,1O4,6.5\n2,20,61\n";
    AppState state;
    test_document(state) = Json::parse(R"({"土壤养分": []})");
    ImportPlan plan = plan_import(file);
    ImportPreviewDialog dialog(plan, state);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* list = dialog.findChild<QListWidget*>();
    ASSERT_TRUE(list && list->isVisible());
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("第 2 行 有效磷“1O4”：数字中混有字母“O”"));
    EXPECT_EQ(list->item(2)->text(), QStringLiteral("第 3 行 pH“61”：超出合理范围 0–14"));
    QTest::mouseClick(button(dialog, "取消"), Qt::LeftButton);
    EXPECT_TRUE(state.bank.records() == nullptr || state.bank.records()->empty());
}

// A lab table with a long note under its header and sixty doubtful values.
fs::path noted_table(const fs::path& dir) {
    const fs::path file = dir / "化验.csv";
    std::ofstream out(file);
    out << "地块,有效磷,pH\n"
           "说明：本报告仅对来样负责，检测方法依据相关标准，如有疑问请于收到报告后十五日内书面提出,,\n";
    for (int i = 1; i <= 60; ++i) out << i << ",abc,6.5\n";
    return file;
}

QRect on_screen(const QWidget* w) {
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// Opened as the import opens it, on a small screen: the table shows data rows, the note does
// not widen its column (it is read whole in its tooltip), 导入 and 取消 are on the screen.
TEST(ImportPreviewUi, FitsTheScreenWithDataRowsInViewAndItsButtonsInReach) {
    const testing::TempFolder dir;
    AppState state;
    test_document(state) = Json::parse(R"({"土壤养分": []})");
    ImportPlan plan = plan_import(noted_table(dir.path()));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    bool checked = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(testing::shown_modal_dialog());
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        auto* grid = dialog->findChild<QTableWidget*>();
        EXPECT_TRUE(screen.contains(dialog->frameGeometry()));
        for (const char* text : {"导入", "取消"})
            EXPECT_TRUE(screen.contains(on_screen(button(*dialog, text)))) << text;
        int rows_in_view = 0;  // rows 0-1 keys and units, 2 the header, 3 the note
        for (int r = 4; r < grid->rowCount(); ++r)
            rows_in_view += grid->viewport()->rect().contains(grid->visualRect(grid->model()->index(r, 0)));
        EXPECT_GE(rows_in_view, 4);
        EXPECT_LE(grid->columnWidth(0), dialog->width() / 3);
        EXPECT_TRUE(grid->item(3, 0)->toolTip().endsWith(QStringLiteral("书面提出")));
        checked = true;
        QTest::mouseClick(button(*dialog, "取消"), Qt::LeftButton);
    });
    EXPECT_FALSE(preview_import(plan, state, nullptr));
    EXPECT_TRUE(checked);
}

// The report of that import lists every doubtful value: it scrolls in a box that fits the
// screen, and its button is clicked there: 确定 of a report, or the action of one that offers
// actions (the batch's 打开文件夹).
TEST(ImportReportUi, ALongReportScrollsWithItsButtonsOnScreen) {
    const testing::TempFolder dir;
    ImportPlan plan = plan_import(noted_table(dir.path()));
    const PlannedRecords planned = plan_records(plan);
    const std::string report = import_report(plan, planned, {60, 60, 0, ""});
    ASSERT_GT(std::count(report.begin(), report.end(), '\n'), 60);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const bool with_action : {false, true}) {
        SCOPED_TRACE(with_action ? "action" : "report");
        const QString clicked = with_action ? QStringLiteral("打开文件夹") : QStringLiteral("确定");
        bool closed = false;
        QTimer::singleShot(0, [&] {
            QWidget* box = testing::shown_modal_dialog();
            ASSERT_NE(box, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
            EXPECT_TRUE(screen.contains(box->frameGeometry()));
            auto* text = box->findChild<QPlainTextEdit*>();
            ASSERT_NE(text, nullptr);
            EXPECT_TRUE(text->toPlainText().contains(QStringLiteral("第 61 行")));
            QPushButton* target = nullptr;
            for (QPushButton* b : box->findChildren<QPushButton*>()) {
                EXPECT_TRUE(screen.contains(on_screen(b))) << b->text().toStdString();
                if (b->text() == clicked) target = b;
            }
            ASSERT_NE(target, nullptr);
            QTest::mouseClick(target, Qt::LeftButton);
            closed = QTest::qWaitFor([&] { return !box->isVisible(); }, 2000);
        });
        QtDialogs dialogs;
        if (with_action)
            EXPECT_EQ(dialogs.report_with_actions("批量配方", report, {"打开文件夹"}), 0);
        else
            dialogs.information("导入数据", report);
        EXPECT_TRUE(closed);
    }
}

// Plot numbers a spreadsheet took for dates show as the sheet shows them and are listed; a
// city typed once for the whole table fills every record: the table's plots, imported before
// without it, are then plots of their own.
TEST(ImportPreviewUi, DatedPlotNumbersAndALevelForTheWholeTable) {
    AppState state;
    test_document(state) = Json::parse(R"({"土壤养分": []})");
    {
        PlannedRecords before = plan_records(plan_import(kData / "soil_dated_plots.xlsx"));
        ASSERT_EQ(append_soil_records(state, before.records, compared_keys(before)).appended, 3u);
    }
    ImportPlan plan = plan_import(kData / "soil_dated_plots.xlsx");
    ImportPreviewDialog dialog(plan, state);
    dialog.resize(1000, 600);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* grid = dialog.findChild<QTableWidget*>();
    auto* list = dialog.findChild<QListWidget*>();
    ASSERT_TRUE(grid && list && list->isVisible());
    EXPECT_EQ(grid->item(3, 2)->text(), QStringLiteral("3月1日"));  // not its serial 46082
    EXPECT_EQ(grid->item(3, 7)->text(), QStringLiteral("1.52%"));   // not its fraction 0.0152
    EXPECT_EQ(list->item(1)->text(),
              QStringLiteral("第 2 行 地块编号“3月1日”：表格把它存成了日期（序列号 46082），"
                             "按表中显示的文字导入，请核对原始记录"));
    QLabel* counts = nullptr;
    for (auto* label : dialog.findChildren<QLabel*>())
        if (label->text().startsWith(QStringLiteral("将追加"))) counts = label;
    ASSERT_NE(counts, nullptr);
    EXPECT_TRUE(counts->text().startsWith(QStringLiteral("将追加 0 条记录，跳过 3 条"))) << counts->text().toStdString();

    QComboBox* level = nullptr;
    QLineEdit* place = nullptr;
    for (auto* box : dialog.findChildren<QComboBox*>())
        if (box->accessibleName() == QStringLiteral("全表填写的级别")) level = box;
    for (auto* edit : dialog.findChildren<QLineEdit*>())
        if (edit->accessibleName() == QStringLiteral("全表填写的地名")) place = edit;
    ASSERT_TRUE(level && place);
    testing::pick_from_list(level, QStringLiteral("市"));
    QTest::mouseClick(place, Qt::LeftButton);
    testing::type_text(QStringLiteral("驻马店市"));
    QTest::keyClick(place, Qt::Key_Return);  // gives the text; does not import
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(counts->text().startsWith(QStringLiteral("将追加 3 条记录，跳过 0 条"))) << counts->text().toStdString();
    QTest::mouseClick(button(dialog, "导入"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(plan_records(plan).records[1]["市"], "驻马店市");
}

}  // namespace
}  // namespace sendrilo

int main(int argc, char** argv) {
    return sendrilo::testing::run_window_tests(argc, argv);
}
