/*
 * Runs the import command against an engine whose dialogs are scripted: a test queues the
 * chooser's answers, calls 导入数据 or hands records straight to renew_data, then inspects the bank,
 * the state and the form. Messages are collected, so an empty list proves that the command stayed
 * quiet.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "documents/soil_table.h"
#include "engine_fixture.h"

namespace sendrilo {
namespace {

namespace fs = std::filesystem;
const fs::path kData = SENDRILO_TEST_DATA;

TEST(ImportCommand, AppendsShowsTheLastRecordAndRefreshesTheProvinces) {
    testing::Engine e;
    // A trailing line break from the chooser is dropped.
    e.dialogs.files.push_back(fs::path((kData / "soil_title_units.xlsx").string() + "\n"));
    导入数据(e.w);
    // Held by reference, so the size checked after the second import is the bank's current one.
    const Json& soil = e.bank()["土壤养分"];
    ASSERT_EQ(soil.size(), 6u);  // three before, the file's duplicate once
    EXPECT_EQ(e.state.data_change, 1);
    EXPECT_EQ(e.state.current_record_index, 5);
    EXPECT_EQ(e.form.text("省"), "河北省");
    EXPECT_EQ(e.form.text("地块"), "南洼");
    // The index counts from 0 and the form from 1: index 5 of six records is shown as "6(6)".
    EXPECT_EQ(e.form.text("当前记录"), "6(6)");
    auto provinces = e.form.choices("省");
    ASSERT_FALSE(provinces.empty());
    EXPECT_EQ(provinces.back(), "河北省");
    EXPECT_TRUE(e.dialogs.messages.empty());

    // Importing it again appends nothing but still moves to the last record.
    e.state.data_change = 0;
    e.state.current_record_index = 0;
    e.dialogs.files.push_back(kData / "soil_title_units.xlsx");
    导入数据(e.w);
    EXPECT_EQ(soil.size(), 6u);
    EXPECT_EQ(e.state.data_change, 0);
    EXPECT_EQ(e.state.current_record_index, 5);
}

TEST(ImportCommand, CancelOrUnreadableFileChangesNothing) {
    testing::Engine e;
    fs::path junk = fs::temp_directory_path() / "soil_import_command_junk.xlsx";
    std::ofstream(junk) << "不是工作簿";
    const std::string before = json_dump(e.bank());
    // The first pass gets no file, the second one that is no workbook. Both end without a message.
    e.dialogs.files.push_back(std::nullopt);
    e.dialogs.files.push_back(junk);
    for (int i = 0; i < 2; ++i) {
        // This marker would be lost if the command refilled the form.
        e.form.set_text("省", "不变");
        导入数据(e.w);
        EXPECT_EQ(json_dump(e.bank()), before);
        EXPECT_EQ(e.form.text("省"), "不变");
        EXPECT_EQ(e.state.current_record_index, 0);
        EXPECT_TRUE(e.dialogs.messages.empty());
    }
    fs::remove(junk);
}

TEST(ImportCommand, RecordsWithKeysOfTheirOwnAreShown) {
    testing::Engine e;
    renew_data(e.w, Json::parse(R"([{"编号": 7}])"));
    EXPECT_EQ(e.bank()["土壤养分"].back(), Json::parse(R"({"编号": 7})"));
    // Three records were there before, so the new one has index 3. It has no 省, which gives an
    // empty field and an empty choice.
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
