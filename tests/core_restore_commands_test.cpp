#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/restore_commands.h"
#include "core/startup.h"
#include "temp_folder.h"
#include "bank_testing.h"

using namespace sendrilo;

namespace {

AppState state_in(const std::filesystem::path& folder) {
    AppState s;
    s.back_path = folder;
    s.data_path_施肥 = folder / "data_bank_施肥.txt";
    s.record_path = folder / "当前记录位置备份.txt";
    test_document(s) = Json{{"土壤养分", Json::array()}};
    return s;
}

}  // namespace

TEST(RestoreCommands, BackUpThenRestoreTheOldestSnapshot) {
    const sendrilo::testing::TempFolder dir;
    AppState s = state_in(dir.path());
    ScriptedDialogs d;
    work_备份数据(s, d);
    ASSERT_EQ(d.messages.size(), 1u);
    EXPECT_EQ(d.messages[0].title, "备份数据");
    EXPECT_EQ(d.messages[0].text, "已完成数据备份！");
    EXPECT_FALSE(s.bank.changed());

    test_document(s)["土壤养分"].push_back(Json{{"省", "山东省"}});
    // Snapshots taken within the same second share a timestamp; only the list matters here.
    const auto choices = restore_choices(s);
    ASSERT_FALSE(choices.timestamps.empty());
    EXPECT_EQ(choices.preselected, choices.timestamps.front());

    EXPECT_TRUE(restore_snapshot(s, d, choices.preselected));
    EXPECT_TRUE(test_document(s)["土壤养分"].empty());
    EXPECT_TRUE(s.bank.changed());
    EXPECT_EQ(d.messages.back().text, "已完成数据还原！");
}

TEST(RestoreCommands, AnUnknownTimestampRestoresNothingAndSaysSo) {
    const sendrilo::testing::TempFolder dir;
    AppState s = state_in(dir.path());
    ScriptedDialogs d;
    for (const std::string typed : {"2020年1月1日", ""}) {
        EXPECT_FALSE(restore_snapshot(s, d, typed));
        EXPECT_FALSE(s.bank.changed());
        EXPECT_EQ(d.messages.back().kind, "warning");
        EXPECT_NE(d.messages.back().text, "已完成数据还原！");
    }
}

TEST(RestoreCommands, AnUnreadableHistorySaysSoAndNotThatTheTimeIsUnknown) {
    const sendrilo::testing::TempFolder dir;
    AppState s = state_in(dir.path());
    ScriptedDialogs d;
    work_备份数据(s, d);
    const auto stamps = backup_timestamps(s);
    ASSERT_EQ(stamps.size(), 1u);
    struct Case {
        std::string history;
        std::string said;
    };
    for (const Case& c : {Case{"这不是备份历史", "备份历史文件无法读取"},
                          Case{"{\"" + stamps[0] + "\": [1, 2]}", "不是数据库"}}) {
        std::ofstream(dir.path() / "data_bank_施肥备份.txt", std::ios::binary) << c.history;
        EXPECT_FALSE(restore_snapshot(s, d, stamps[0]));
        EXPECT_FALSE(s.bank.changed());
        EXPECT_NE(d.messages.back().text.find(c.said), std::string::npos) << d.messages.back().text;
        EXPECT_EQ(d.messages.back().text.find("没有"), std::string::npos) << d.messages.back().text;
    }
}

TEST(RestoreCommands, EmptyingAsksFirst) {
    const sendrilo::testing::TempFolder dir;
    AppState s = state_in(dir.path());
    ScriptedDialogs d;
    work_备份数据(s, d);
    EXPECT_FALSE(empty_backups(s, d));  // answered no
    EXPECT_FALSE(restore_choices(s).timestamps.empty());
    d.answers = {true};
    EXPECT_TRUE(empty_backups(s, d));
    EXPECT_TRUE(restore_choices(s).timestamps.empty());
    EXPECT_EQ(d.messages.back().title, "清空数据");
    EXPECT_EQ(d.messages.back().text, "备份数据已清空！");
    EXPECT_EQ(d.messages[1].title, "提醒");
    EXPECT_EQ(d.messages[1].text, "是否清空备份数据？");
}
