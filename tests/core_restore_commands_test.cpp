#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "bank_testing.h"
#include "commands/restore_commands.h"
#include "commands/soil_records.h"
#include "core/databank/startup.h"
#include "core/model/json_file.h"
#include "core/model/local_time.h"
#include "temp_folder.h"
#include "tests/test_doubles.h"

using namespace sendrilo;

namespace {

AppState state_in(const std::filesystem::path& folder) {
    AppState s;
    s.back_path = folder;
    s.bank_path = folder / "data_bank_施肥.txt";
    s.record_path = folder / "当前记录位置备份.txt";
    test_document(s) = Json{{"土壤养分", Json::array()}};
    return s;
}

}  // namespace

TEST(RestoreCommands, TimesReadAsAPersonReadsThem) {
    const auto tm = backup_time("2026-12-15T08:04:01.400589");
    ASSERT_TRUE(tm);
    EXPECT_EQ(readable_time(*tm, true, 2026), "12月15日 08:04:01");
    EXPECT_EQ(readable_time(*tm, false, 2027), "2026年12月15日 08:04");
    for (const char* other : {"2026年1月1日", "2026-12-15T08:04:01x", ""})
        EXPECT_FALSE(backup_time(other)) << other;
    // A key may carry a note after a blank, with or without the fraction.
    for (const char* key : {"2026-12-15T08:04:01.400589 还原前的数据", "2026-12-15T08:04:01 还原前的数据"}) {
        EXPECT_TRUE(backup_time(key)) << key;
        EXPECT_EQ(backup_note(key), "还原前的数据");
    }
    EXPECT_EQ(backup_note("2026-12-15T08:04:01.400589"), "");
}

// The list is newest first with each snapshot's records; a restore asks naming both sides,
// keeps the data it replaces as a snapshot and is on disk when it says so.
TEST(RestoreCommands, RestoreAsksKeepsTheReplacedDataAndCanBeUndone) {
    const sendrilo::testing::TempFolder dir;
    AppState s = state_in(dir.path());
    ScriptedDialogs d;
    back_up_data(s, d);
    ASSERT_EQ(d.messages.size(), 1u);
    EXPECT_EQ(d.messages[0].title, "备份数据");
    EXPECT_TRUE(d.messages[0].text.starts_with("已备份（共 1 个备份，最新 ")) << d.messages[0].text;
    EXPECT_FALSE(s.bank.changed());

    test_document(s)["土壤养分"].push_back(Json{{"省", "山东省"}});
    back_up_data(s, d);
    EXPECT_TRUE(d.messages.back().text.starts_with("已备份（共 2 个备份，最新 "));
    test_document(s)["土壤养分"].push_back(Json{{"省", "河南省"}});

    auto choices = restore_choices(s);
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(choices[0].records, 1u);  // the newest first
    EXPECT_EQ(choices[1].records, 0u);
    EXPECT_TRUE(choices[1].label.ends_with("（0 条记录）")) << choices[1].label;

    // "否": nothing changes.
    EXPECT_FALSE(restore_snapshot(s, d, choices[1]));
    EXPECT_EQ(d.messages.back().kind, "question");
    EXPECT_TRUE(d.messages.back().text.starts_with("将用 "));
    EXPECT_TRUE(d.messages.back().text.ends_with(" 的备份（0 条记录）替换当前数据（2 条记录）？"))
        << d.messages.back().text;
    EXPECT_EQ(test_document(s)["土壤养分"].size(), 2u);

    d.answers = {true};
    EXPECT_TRUE(restore_snapshot(s, d, choices[1]));
    EXPECT_TRUE(test_document(s)["土壤养分"].empty());
    EXPECT_EQ(d.messages.back().kind, "information");
    EXPECT_TRUE(d.messages.back().text.starts_with("已用 ")) << d.messages.back().text;
    const std::string restored = d.messages.back().text;
    // On disk, not only in memory.
    auto on_disk = json_parse_file(s.bank_path);
    ASSERT_TRUE(on_disk);
    EXPECT_TRUE((*on_disk)["土壤养分"].empty());

    // The data replaced is the second newest snapshot: restoring it undoes the restore.
    choices = restore_choices(s);
    ASSERT_EQ(choices.size(), 4u);
    EXPECT_EQ(choices[0].records, 0u);
    EXPECT_EQ(choices[1].records, 2u);
    // Taken within a second or two, yet each label is its own; the kept one says what it holds
    // and the message names it as the list shows it.
    std::set<std::string> labels;
    for (const auto& c : choices) labels.insert(c.label);
    EXPECT_EQ(labels.size(), choices.size());
    EXPECT_TRUE(choices[1].label.starts_with("还原前的数据 ")) << choices[1].label;
    EXPECT_FALSE(choices[0].label.starts_with("还原前的数据")) << choices[0].label;
    const std::string kept = choices[1].label.substr(0, choices[1].label.rfind("（"));
    EXPECT_NE(restored.find("“" + kept + "”"), std::string::npos) << restored;
    d.answers = {true};
    EXPECT_TRUE(restore_snapshot(s, d, choices[1]));
    EXPECT_EQ(test_document(s)["土壤养分"].size(), 2u);
}

// A restore that cannot keep the current data or save the restored data changes nothing and
// never says that it restored.
TEST(RestoreCommands, AFailedRestoreLeavesTheDataAsItWas) {
    const sendrilo::testing::TempFolder dir;
    AppState s = state_in(dir.path());
    ScriptedDialogs d;
    back_up_data(s, d);
    const std::string stamp = restore_choices(s).at(0).timestamp;
    test_document(s)["土壤养分"].push_back(Json{{"省", "山东省"}});
    std::ofstream(dir.path() / "plain.txt") << "x";
    for (int way : {0, 1}) {
        AppState t = state_in(dir.path());
        test_document(t)["土壤养分"].push_back(Json{{"省", "山东省"}});
        if (way == 0) t.read_only = true;  // another program holds the folder
        if (way == 1) t.bank_path = dir.path() / "plain.txt" / "bank.txt";
        const auto outcome = restore_and_save(t, stamp);
        EXPECT_FALSE(outcome.restored) << way;
        EXPECT_TRUE(outcome.text.starts_with("未能还原数据：")) << outcome.text;
        EXPECT_EQ(outcome.text.find("已还原"), std::string::npos) << outcome.text;
        EXPECT_EQ(test_document(t)["土壤养分"].size(), 1u) << way;
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "data_bank_施肥.txt")) << way;
    }
    d.answers = {true};
    s.read_only = true;
    EXPECT_FALSE(restore_snapshot(s, d, restore_choices(s).at(0)));
    EXPECT_EQ(d.messages.back().kind, "error");
}

TEST(RestoreCommands, AnUnknownTimestampRestoresNothingAndSaysSo) {
    const sendrilo::testing::TempFolder dir;
    AppState s = state_in(dir.path());
    ScriptedDialogs d;
    for (const std::string typed : {"2020年1月1日", ""}) {
        d.answers = {true};
        // The question is answered with yes, so it is the unknown timestamp, not a refusal by the
        // user, that stops the restore.
        EXPECT_FALSE(restore_snapshot(s, d, SnapshotChoice{typed, typed, std::nullopt}));
        EXPECT_FALSE(s.bank.changed());
        EXPECT_NE(d.messages.back().kind, "information");
    }
}

TEST(RestoreCommands, AnUnreadableHistorySaysSoAndNotThatTheTimeIsUnknown) {
    const sendrilo::testing::TempFolder dir;
    AppState s = state_in(dir.path());
    ScriptedDialogs d;
    back_up_data(s, d);
    const auto stamps = backup_timestamps(s);
    ASSERT_EQ(stamps.size(), 1u);
    struct Case {
        std::string history;
        std::string said;
    };
    for (const Case& c : {Case{"这不是备份历史", "备份历史文件无法读取"},
                          Case{"{\"" + stamps[0] + "\": [1, 2]}", "不是数据库"}}) {
        std::ofstream(dir.path() / "data_bank_施肥备份.txt", std::ios::binary) << c.history;
        d.answers = {true};
        EXPECT_FALSE(restore_snapshot(s, d, SnapshotChoice{stamps[0], "", std::nullopt}));
        EXPECT_FALSE(s.bank.changed());
        EXPECT_NE(d.messages.back().text.find(c.said), std::string::npos) << d.messages.back().text;
        EXPECT_EQ(d.messages.back().text.find("没有"), std::string::npos) << d.messages.back().text;
    }
}

TEST(RestoreCommands, EmptyingAsksFirst) {
    const sendrilo::testing::TempFolder dir;
    AppState s = state_in(dir.path());
    ScriptedDialogs d;
    back_up_data(s, d);
    EXPECT_FALSE(empty_backups(s, d));  // answered no
    EXPECT_FALSE(restore_choices(s).empty());
    d.answers = {true};
    EXPECT_TRUE(empty_backups(s, d));
    EXPECT_TRUE(restore_choices(s).empty());
    EXPECT_EQ(d.messages.back().title, "清空数据");
    EXPECT_EQ(d.messages.back().text, "备份数据已清空！");
    EXPECT_EQ(d.messages[1].title, "提醒");
    EXPECT_EQ(d.messages[1].text, "是否清空备份数据？");
}

// An import that appends keeps the data before it as a snapshot; one that appends nothing adds
// none.
TEST(RestoreCommands, AnImportKeepsTheDataBeforeIt) {
    const sendrilo::testing::TempFolder dir;
    AppState s = state_in(dir.path());
    test_document(s)["土壤养分"].push_back(Json{{"省", "山东省"}});
    const Json table = Json::array({Json{{"省", "河南省"}}});
    EXPECT_EQ(append_soil_records(s, table).appended, 1u);
    auto choices = restore_choices(s);
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_TRUE(choices[0].label.starts_with("导入前的数据 ")) << choices[0].label;
    EXPECT_EQ(choices[0].records, 1u);
    EXPECT_EQ(append_soil_records(s, table).appended, 0u);
    EXPECT_EQ(restore_choices(s).size(), 1u);
}

// A snapshot the disk lost part of, though its slot header still counts its records: every
// list marks it, a restore of it is refused before any question, the others are restored.
TEST(RestoreCommands, ADamagedSnapshotIsMarkedAndNeverRestored) {
    const sendrilo::testing::TempFolder dir;
    AppState s = state_in(dir.path());
    ScriptedDialogs d;
    for (const char* province : {"山东省", "河南省", "河北省"}) {
        test_document(s)["土壤养分"].push_back(Json{{"省", province}, {"村", std::string(2000, 'x')}});
        back_up_data(s, d);
    }
    const auto before = restore_choices_from_headers(s);
    ASSERT_EQ(before.size(), 3u);
    // Zeros over part of the middle snapshot, as a lost disk block leaves them.
    const auto history = history_path(s);
    std::string bytes = *read_file(history);
    const std::size_t at = bytes.find("\"" + before[1].timestamp + "\"");
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at + 1000, 500, std::string(500, '\0'));
    std::ofstream(history, std::ios::binary | std::ios::trunc) << bytes;

    // The headers alone cannot tell; reading it whole does.
    auto from_headers = restore_choices_from_headers(s);
    EXPECT_FALSE(from_headers[1].damaged());
    check_choice(history, from_headers[1]);
    EXPECT_TRUE(from_headers[1].damaged());
    EXPECT_TRUE(from_headers[1].label.ends_with(kDamagedSnapshot)) << from_headers[1].label;
    check_choice(history, from_headers[0]);
    EXPECT_FALSE(from_headers[0].damaged());
    const auto whole = restore_choices(s);
    ASSERT_EQ(whole.size(), 3u);
    for (std::size_t i = 0; i < whole.size(); ++i) {
        check_choice(history, from_headers[i]);
        EXPECT_EQ(whole[i].label, from_headers[i].label);  // the note and number kept
    }
    EXPECT_TRUE(whole[1].damaged() && whole[1].label.ends_with(kDamagedSnapshot));
    EXPECT_FALSE(whole[0].damaged() || whole[2].damaged());

    d.answers = {true};
    d.messages.clear();
    EXPECT_FALSE(restore_snapshot(s, d, before[1]));
    ASSERT_EQ(d.messages.size(), 1u);
    EXPECT_EQ(d.messages[0].kind, "error");
    EXPECT_NE(d.messages[0].text.find("已损坏"), std::string::npos) << d.messages[0].text;
    EXPECT_EQ(test_document(s)["土壤养分"].size(), 3u);
    EXPECT_TRUE(restore_snapshot(s, d, before[2]));
    EXPECT_EQ(test_document(s)["土壤养分"].size(), 1u);
}

// Only the small record-position file fails: the restored data are saved, and the message says
// exactly that, not that nothing was restored.
TEST(RestoreCommands, AFailedRecordPositionIsNoFailedRestore) {
    const sendrilo::testing::TempFolder dir;
    AppState s = state_in(dir.path());
    ScriptedDialogs d;
    back_up_data(s, d);
    const std::string stamp = restore_choices(s).at(0).timestamp;
    test_document(s)["土壤养分"].push_back(Json{{"省", "山东省"}});
    std::filesystem::create_directories(s.record_path);  // the position cannot be written
    const auto outcome = restore_and_save(s, stamp);
    EXPECT_TRUE(outcome.restored) << outcome.text;
    EXPECT_NE(outcome.text.find("\n数据库已保存，但当前记录位置未能保存"), std::string::npos)
        << outcome.text;
    EXPECT_TRUE(test_document(s)["土壤养分"].empty());
    EXPECT_TRUE(json_parse_file(s.bank_path)->at("土壤养分").empty());
}
