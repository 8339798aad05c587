// The import preview driven as a person does: the worksheet switched in its list, the unit and
// its conversion read above a column, the questionable values listed, "导入" and "取消".

#include <gtest/gtest.h>

#include <fstream>

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include "bank_testing.h"
#include "temp_folder.h"
#include "ui/import_preview.h"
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

QPushButton* button(QDialog& d, const char* text) {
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

// Plot numbers a spreadsheet took for dates show as the sheet shows them and are listed; a
// city typed once for the whole table fills every record, so the records already imported
// with it are recognised.
TEST(ImportPreviewUi, DatedPlotNumbersAndALevelForTheWholeTable) {
    AppState state;
    test_document(state) = Json::parse(R"({"土壤养分": []})");
    {
        ImportOptions options;
        options.fills = {{"市", "驻马店市"}};
        ImportPlan before = plan_import(kData / "soil_dated_plots.xlsx", options);
        ASSERT_EQ(append_soil_records(state, plan_records(before).records).appended, 3u);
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
    EXPECT_EQ(list->item(1)->text(),
              QStringLiteral("第 2 行 地块编号“3月1日”：表格把它存成了日期（序列号 46082），"
                             "按表中显示的文字导入，请核对原始记录"));
    QLabel* counts = nullptr;
    for (auto* label : dialog.findChildren<QLabel*>())
        if (label->text().startsWith(QStringLiteral("将追加"))) counts = label;
    ASSERT_NE(counts, nullptr);
    EXPECT_TRUE(counts->text().startsWith(QStringLiteral("将追加 3 条记录，跳过 0 条"))) << counts->text().toStdString();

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
    QTest::keyClick(place, Qt::Key_Tab);
    EXPECT_TRUE(counts->text().startsWith(QStringLiteral("将追加 0 条记录，跳过 3 条"))) << counts->text().toStdString();
    QTest::mouseClick(button(dialog, "导入"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(plan_records(plan).records[1]["市"], "驻马店市");
}

}  // namespace
}  // namespace sendrilo

int main(int argc, char** argv) {
    return sendrilo::testing::run_window_tests(argc, argv);
}
