#include <gtest/gtest.h>

#include <fstream>

#include "bank_testing.h"
#include "core/presenters/work_import.h"
#include "engine_fixture.h"
#include "temp_folder.h"

namespace sendrilo {
namespace {

namespace fs = std::filesystem;
const fs::path kData = SENDRILO_TEST_DATA;

TEST(ImportCommand, AppendsShowsTheLastRecordAndRefreshesTheProvinces) {
    testing::Engine e;
    // A trailing line break from the chooser is dropped.
    e.dialogs.files.push_back(fs::path((kData / "soil_title_units.xlsx").string() + "\n"));
    import_records(e.w);
    const Json soil = e.bank()["土壤养分"];
    ASSERT_EQ(soil.size(), 6u);  // three before, the file's duplicate once
    EXPECT_TRUE(e.state.bank.changed());
    EXPECT_EQ(e.state.current_record_index, 5);
    EXPECT_EQ(e.form.text("省"), "河北省");
    EXPECT_EQ(e.form.text("地块"), "南洼");
    EXPECT_EQ(e.form.text("当前记录"), "6(6)");
    auto provinces = e.form.choices("省");
    ASSERT_FALSE(provinces.empty());
    EXPECT_EQ(provinces.back(), "河北省");
    // One report says what was done.
    ASSERT_EQ(e.dialogs.messages.size(), 1u);
    EXPECT_EQ(e.dialogs.messages[0].kind, "information");
    EXPECT_TRUE(e.dialogs.messages[0].text.starts_with("已导入 3 条记录（跳过 1 条）\n"))
        << e.dialogs.messages[0].text;
    e.dialogs.messages.clear();

    // Importing it again appends nothing but still moves to the last record.
    set_changed(e.state, false);
    e.state.current_record_index = 0;
    e.dialogs.files.push_back(kData / "soil_title_units.xlsx");
    import_records(e.w);
    EXPECT_EQ(soil.size(), 6u);
    EXPECT_FALSE(e.state.bank.changed());
    EXPECT_EQ(e.state.current_record_index, 5);
    ASSERT_EQ(e.dialogs.messages.size(), 1u);
    EXPECT_EQ(e.dialogs.messages[0].kind, "warning");
    EXPECT_NE(e.dialogs.messages[0].text.find("追加 0 条，跳过 4 条"), std::string::npos)
        << e.dialogs.messages[0].text;
}

TEST(ImportCommand, CancelChangesNothingAndAFailedReadSaysWhy) {
    testing::Engine e;
    const testing::TempFolder tmp;
    const fs::path& dir = tmp.path();
    std::ofstream(dir / "junk.xlsx") << "不是工作簿";
    std::ofstream(dir / "no_columns.csv") << "编号,日期\n1,2\n";
    std::ofstream(dir / "结果.dat") << "省,氮\n山东,5\n";
    const std::string before = json_dump(e.bank());
    // Cancelling says nothing; each failed read says why.
    const std::vector<std::pair<std::optional<fs::path>, std::string>> cases{
        {std::nullopt, ""},
        {dir / "junk.xlsx", "xlsx"},
        {dir / "no_columns.csv", "没有可识别的列名"},
        {dir / "结果.dat", ".xlsx、.xls、.ods、.csv 或 .txt"},
    };
    for (const auto& [file, why] : cases) {
        SCOPED_TRACE(why);
        e.dialogs.messages.clear();
        e.dialogs.files.push_back(file);
        e.form.set_text("省", "不变");
        import_records(e.w);
        EXPECT_EQ(json_dump(e.bank()), before);
        EXPECT_EQ(e.form.text("省"), "不变");
        EXPECT_EQ(e.state.current_record_index, 0);
        if (why.empty()) {
            EXPECT_TRUE(e.dialogs.messages.empty());
            continue;
        }
        ASSERT_EQ(e.dialogs.messages.size(), 1u);
        EXPECT_NE(e.dialogs.messages[0].text.find(why), std::string::npos)
            << e.dialogs.messages[0].text;
        EXPECT_NE(e.dialogs.messages[0].text.find("追加 0 条"), std::string::npos);
    }
}

TEST(ImportCommand, TablesFromRealSourcesImportTheirValues) {
    for (const char* name : {"soil_lab_formulas.xls", "soil_lab_formulas.xlsx", "soil_gb18030.csv"}) {
        SCOPED_TRACE(name);
        testing::Engine e;
        const std::size_t before = e.bank()["土壤养分"].size();
        e.dialogs.files.push_back(kData / name);
        import_records(e.w);
        ASSERT_EQ(e.dialogs.messages.size(), 1u);
        EXPECT_TRUE(e.dialogs.messages[0].text.starts_with("已导入 ")) << e.dialogs.messages[0].text;
        const Json soil = e.bank()["土壤养分"];
        ASSERT_GT(soil.size(), before);
        EXPECT_EQ(soil[before]["氮"], 85.5);
        EXPECT_EQ(soil[before]["pH"], 6.5);
        if (std::string(name).starts_with("soil_lab")) {
            EXPECT_TRUE(soil[before]["有机质"].is_number());
        }
    }
}

TEST(ImportCommand, RecordsWithKeysOfTheirOwnAreShown) {
    testing::Engine e;
    renew_data(e.w, Json::parse(R"([{"编号": 7}])"));
    EXPECT_EQ(e.bank()["土壤养分"].back(), Json::parse(R"({"编号": 7})"));
    EXPECT_EQ(e.state.current_record_index, 3);
    EXPECT_EQ(e.form.text("省"), "");
    EXPECT_EQ(e.form.choices("省").back(), "");
}

TEST(ImportCommand, SoilSectionThatIsNotAListIsLeftAlone) {
    testing::Engine e;
    e.bank()["土壤养分"] = "损坏";
    renew_data(e.w, Json::parse(R"([{"省": "山东"}])"));
    EXPECT_EQ(e.bank()["土壤养分"], "损坏");
    ASSERT_EQ(e.dialogs.messages.size(), 1u);
    EXPECT_EQ(e.dialogs.messages[0].title, "错误");
}

}  // namespace
}  // namespace sendrilo
