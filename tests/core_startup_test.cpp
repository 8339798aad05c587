/*
 * Runs start-up, saving and the backup history against real files in a temporary folder. A test
 * lays out files, calls start_up through the fixture, and then checks both the AppState and what
 * is on disk. Start-up settles the data folder, loads the data bank or falls back to the seed, and
 * reads the record position; save_bank and add_backup then work from that same state. The bank's
 * change flag links the two halves: loading leaves it down, edits raise it, and a save writes the
 * bank only when it is up.
 */
#include "core/databank/startup.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include "bank_testing.h"

#include "temp_folder.h"

using namespace sendrilo;
namespace fs = std::filesystem;

namespace {

// Tests compare against this text after parsing and dumping it, so its spacing doesn't matter. The
// empty 土壤养分 array lets them push records and know the count.
const std::string kSeed = R"({"作物养分": {"花生": {"收获物": "荚果"}}, "土壤养分": []})";

// GoogleTest builds a new fixture for each test, so nothing carries over between tests. Within one
// test, repeated start() calls reuse the same state, as well as the same folder.
class Startup : public ::testing::Test {
  protected:
    // Creates the working folder but not the data folder, which is just a path here: the first
    // start has to create it, unless put() did so earlier.
    void SetUp() override {
        options.home = root / "home";
        options.working_folder = root / "wd";
        fs::create_directories(options.working_folder);
        data = root / "home" / "OV_fold" / "SDR_dataBank";
    }
    // Creates missing parent folders and replaces an existing file. A failed ASSERT_TRUE leaves
    // this helper alone; the calling test is marked failed but runs on.
    void put(const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        ASSERT_TRUE(write_file_atomic(p, text));
    }
    void put_seed() { put(options.working_folder / "data_bank_施肥(begin).txt", kSeed); }
    StartupReport start() { return start_up(state, options); }
    // Directory iteration has no fixed order, so the names are sorted to make counts, positions
    // and whole lists comparable. The folder must exist, or the iterator throws.
    std::vector<fs::path> files_in(const fs::path& dir) {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }

    // Must stay above root, whose initializer reads temp.path(): members are initialized in the
    // order of declaration. It is also destroyed after state, and so after any folder lock held
    // there.
    const sendrilo::testing::TempFolder temp;
    fs::path root = temp.path(), data;
    StartupOptions options;
    AppState state;
};

TEST_F(Startup, FirstStartCreatesTheDataFolderAndLoadsTheSeed) {
    put_seed();
    StartupReport r = start();
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_TRUE(fs::is_directory(data));
    EXPECT_EQ(state.back_path_default, data);
    EXPECT_EQ(state.back_path, data);
    EXPECT_EQ(state.bank_path, data / "data_bank_施肥.txt");
    EXPECT_EQ(state.record_path, data / "当前记录位置备份.txt");
    EXPECT_EQ(state.app_name, "花生Sendrilo");
    EXPECT_EQ(json_dump(test_document(state)), json_dump(*json_parse(kSeed)));
    EXPECT_EQ(state.current_record_index, 0);
    // Loading the seed is no change, so a save straight after the first start would not write a
    // data bank.
    EXPECT_FALSE(state.bank.changed());
    EXPECT_TRUE(files_in(data).empty());  // nothing is written at start-up
}

TEST_F(Startup, NoSeedAndNoDataBankGiveAnEmptyDocument) {
    start();
    // The fallback is an empty object, not null.
    EXPECT_EQ(json_dump(test_document(state)), "{}");
}

TEST_F(Startup, AnEmptyDataBankCountsAsMissing) {
    put_seed();
    // All of these parse as JSON yet hold nothing, so the seed replaces them. A text such as "[1,
    // 2]" is different: it has content of the wrong shape and is treated as unreadable in a later
    // test.
    for (const std::string empty : {"{}", "[]", "0", "\"\"", "null", "false", " {} \n"}) {
        put(data / "data_bank_施肥.txt", empty);
        start();
        EXPECT_EQ(json_dump(test_document(state)), json_dump(*json_parse(kSeed))) << empty;
    }
    // One record is enough for the file to count as a data bank, even with 作物养分 absent.
    put(data / "data_bank_施肥.txt", R"({"土壤养分": [{"省": "甲"}]})");
    start();
    EXPECT_EQ(test_document(state)["土壤养分"][0]["省"], "甲");
}

TEST_F(Startup, TheSeedIsAlsoFoundWhereTheAssetsAreInstalled) {
    fs::path installed = root / "share";
    put(installed / "data_bank_施肥(begin).txt", kSeed);
    // The folders are tried in order, and one that doesn't exist is passed over.
    options.asset_dirs = {root / "nowhere", installed};
    start();
    EXPECT_EQ(state.seed_path, installed / "data_bank_施肥(begin).txt");
    EXPECT_TRUE(test_document(state).contains("作物养分"));
    // The working folder comes first.
    put(options.working_folder / "data_bank_施肥(begin).txt", R"({"from": "wd"})");
    start();
    EXPECT_EQ(test_document(state)["from"], "wd");
    EXPECT_EQ(find_asset(state, "tb.ico"), std::nullopt);
}

TEST_F(Startup, PointerFileIsTakenAsItStands) {
    fs::path other = root / "其他 文件夹";
    fs::create_directories(other);
    struct Case {
        std::string pointer;
        fs::path expected;
    } cases[] = {
        {other.string(), other},
        {other.string() + "\n", data},  // the line break is part of the name
        {(root / "gone").string(), data},
        {"", data},
    };
    // The pointer must name an existing folder exactly; with anything else, start-up falls back to
    // the default folder and leaves the pointer file as it was.
    for (const Case& c : cases) {
        put(data / "back_path.txt", c.pointer);
        start();
        EXPECT_EQ(state.back_path, c.expected) << c.pointer;
        EXPECT_EQ(state.bank_path, c.expected / "data_bank_施肥.txt");
        EXPECT_EQ(read_file(data / "back_path.txt"), c.pointer);  // left unchanged
    }
    // A folder given for this run wins; the pointer file is not read.
    put(data / "back_path.txt", other.string());
    // Unlike a pointer to a missing folder, a missing data_dir is created. It moves back_path
    // alone; back_path_default still names the folder under home.
    options.data_dir = root / "run";
    start();
    EXPECT_EQ(state.back_path, root / "run");
    EXPECT_TRUE(fs::is_directory(root / "run"));
    EXPECT_EQ(state.back_path_default, data);
}

// A whole number counts, bare or as the first element of an array, so "[7, 2]" gives 7. Floats,
// strings, booleans, nested arrays and broken JSON give 0, even "7.0".
TEST_F(Startup, RecordPosition) {
    struct Case {
        std::string text;
        long long index;
    } cases[] = {
        {"7", 7},   {"[7]", 7},    {"[7, 2]", 7},  {"[3]", 3},  {"[]", 0},
        {"7.0", 0}, {"[7.5]", 0},  {"[\"7\"]", 0}, {"junk", 0}, {"{}", 0},
        {"", 0},    {"[true]", 0}, {"[[7]]", 0},
    };
    for (const Case& c : cases) {
        put(data / "当前记录位置备份.txt", c.text);
        // The state still holds the previous case's index, so "[]" after "[3]" passes only if
        // start-up resets it to 0.
        start();
        EXPECT_EQ(state.current_record_index, c.index) << c.text;
    }
}

TEST_F(Startup, UnreadableDataBankIsKeptAsideAndTheSeedUsed) {
    put_seed();
    // Cut off inside a record, so it can't be parsed.
    const std::string broken = R"({"土壤养分": [{"省": "甲")";
    put(data / "data_bank_施肥.txt", broken);
    StartupReport r = start();
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0].first, "警示");
    EXPECT_NE(r.warnings[0].second.find("data_bank_施肥.txt"), std::string::npos);
    EXPECT_NE(r.warnings[0].second.find("初始数据库"), std::string::npos);
    EXPECT_TRUE(test_document(state).contains("作物养分"));
    EXPECT_FALSE(fs::exists(data / "data_bank_施肥.txt"));
    auto names = files_in(data);
    // The data bank was renamed, not copied: one file remains, and the warning gives its new name
    // so that the user can find it.
    ASSERT_EQ(names.size(), 1u);
    EXPECT_NE(names[0].string().find("无法读取"), std::string::npos);
    EXPECT_NE(r.warnings[0].second.find(names[0].string()), std::string::npos);

    // Saving writes a new data bank and leaves the kept file alone.
    set_changed(state, true);
    ASSERT_TRUE(save_bank(state));
    EXPECT_EQ(read_file(data / names[0]), broken);
    EXPECT_TRUE(fs::exists(data / "data_bank_施肥.txt"));

    // A second unreadable file gets a name of its own.
    put(data / "data_bank_施肥.txt", "[1, 2]");
    EXPECT_EQ(start().warnings.size(), 1u);
    EXPECT_EQ(read_file(data / names[0]), broken);
    EXPECT_EQ(files_in(data).size(), 4u);  // two kept, history, position, no data bank
}

TEST_F(Startup, AnUnreadableDataBankIsToldAtEveryStartUntilTheUserActs) {
    put_seed();
    put(data / "data_bank_施肥.txt", "{\"土壤养分\": [");
    ASSERT_TRUE(start().bank_unreadable);
    const fs::path kept = data / files_in(data).at(0);

    // Later starts run on the seed again: each one says so, naming the file kept aside.
    for (int i = 0; i < 2; ++i) {
        StartupReport again = start();
        EXPECT_TRUE(again.bank_unreadable);
        ASSERT_EQ(again.warnings.size(), 1u);
        EXPECT_NE(again.warnings[0].second.find(kept.string()), std::string::npos);
        EXPECT_NE(again.warnings[0].second.find("演示记录"), std::string::npos);
        // With the flag down, the save writes no data bank, so the next start finds the same
        // situation and warns again.
        set_changed(state, false);
        ASSERT_TRUE(save_bank(state));  // closing a window without a change acts on nothing
    }
    // The kept file dealt with, or a data bank saved: nothing more to say.
    fs::rename(kept, root / "elsewhere.txt");
    EXPECT_FALSE(start().bank_unreadable);
    fs::rename(root / "elsewhere.txt", kept);
    ASSERT_TRUE(start().bank_unreadable);
    set_changed(state, true);
    ASSERT_TRUE(save_bank(state));
    StartupReport saved = start();
    EXPECT_FALSE(saved.bank_unreadable);
    EXPECT_TRUE(saved.warnings.empty());
}

TEST_F(Startup, TheFolderHolderRemovesWhatAKilledWriterLeftAndNothingElse) {
    put_seed();
    const std::vector<std::string> orphans{".data_bank_施肥.txt.tmp-Ab3dE9",
                                           ".data_bank_施肥备份.txt.tmp-q1W2e3",
                                           ".当前记录位置备份.txt.tmp-000000"};
    const std::vector<std::string> others{
        ".data_bank_施肥.txt.tmp-Ab3",      // not the writer's pattern
        "data_bank_施肥.txt.tmp-Ab3dE9",    // no leading dot
        ".notes.txt.tmp-Ab3dE9",            // another file's temporary
        ".data_bank_施肥.txt.tmp-Ab3dE9x",  // longer
        ".耕地参数表.xlsx.tmp-Ab3dE9",       // an export's, never in a data folder of ours
    };
    for (const auto& name : orphans) put(data / name, "half");
    for (const auto& name : others) put(data / name, "theirs");

    start();  // not holding the folder: nothing removed
    for (const auto& name : orphans) EXPECT_TRUE(fs::exists(data / name)) << name;

    // This hook runs before the loading, so the lock is already held when start-up decides whether
    // to clear leftovers. The old lock is dropped first because the assignment would take the new
    // one before releasing it.
    options.before_loading = [this](const fs::path& folder) {
        state.lock.reset();
        state.lock = DataFolderLock::try_lock(folder, "test").lock;
    };
    start();
    ASSERT_TRUE(state.lock);
    for (const auto& name : orphans) EXPECT_FALSE(fs::exists(data / name)) << name;
    for (const auto& name : others) EXPECT_TRUE(fs::exists(data / name)) << name;
}

TEST_F(Startup, DataBankThatMayNotBeOpenedIsNeitherMovedNorSavedOver) {
    put_seed();
    fs::create_directories(data);
    const fs::path bank = data / "data_bank_施肥.txt";
    if (geteuid() != 0) {
        put(bank, R"({"土壤养分": []})");
        fs::permissions(bank, fs::perms::none);
    } else {
        // Permissions do not stop root; a write-only kernel setting still refuses to be read.
        const fs::path write_only = "/proc/sys/vm/compact_memory";
        // Skips where the setting is absent or root can read it, since the refusal to be tested
        // would not occur there.
        if (!fs::exists(write_only) || ::access(write_only.c_str(), R_OK) == 0)
            GTEST_SKIP() << "no file here that root may not read";
        fs::create_symlink(write_only, bank);
    }
    StartupReport r = start();
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_NE(r.warnings[0].second.find("无法打开"), std::string::npos) << r.warnings[0].second;
    EXPECT_TRUE(state.read_only);
    // symlink_status looks at the link itself; fs::exists(bank) would follow it to the target.
    EXPECT_TRUE(fs::exists(fs::symlink_status(bank)));
    for (const auto& name : files_in(data))
        EXPECT_EQ(name.string().find("无法读取"), std::string::npos) << name;

    // Marked as changed so that the save has a reason to write; it must refuse and give the same
    // cause as the start-up warning.
    set_changed(state, true);
    SaveResult saved = save_bank(state);
    EXPECT_FALSE(saved);
    EXPECT_NE(saved.reason.find("无法打开"), std::string::npos) << saved.reason;
    EXPECT_TRUE(fs::exists(fs::symlink_status(bank)));
    // A writer that renames a new file into place would replace the link with a plain file, so a
    // surviving link shows that nothing was written.
    if (geteuid() == 0)
        EXPECT_TRUE(fs::is_symlink(bank));
    else
        fs::permissions(bank, fs::perms::owner_all, fs::perm_options::add);
}

TEST_F(Startup, SaveWritesTheDataBankOnlyWhenChanged) {
    put_seed();
    start();
    // The position isn't part of the bank's change flag: this save writes the position file and no
    // data bank.
    state.current_record_index = 3;
    ASSERT_TRUE(save_bank(state));
    EXPECT_EQ(files_in(data), std::vector<fs::path>{"当前记录位置备份.txt"});
    EXPECT_EQ(read_file(state.record_path), "[3]");

    // The edit goes straight into the document, so the test marks the change itself. The
    // set_record_value call further down needs no such mark.
    test_document(state)["土壤养分"].push_back(Json{{"省", "乙"}, {"氮", 1.5}, {"磷", ""}});
    set_changed(state, true);
    ASSERT_TRUE(save_bank(state));
    const std::string bytes = json_dump(test_document(state));
    EXPECT_EQ(read_file(state.bank_path), bytes);
    auto stamps = backup_timestamps(state);
    ASSERT_EQ(stamps.size(), 1u);
    EXPECT_EQ(json_dump(*history_snapshot(history_path(state), stamps[0])), bytes);

    // Saved and kept in the history: a save with no change since writes neither again.
    EXPECT_FALSE(state.bank.changed());
    ASSERT_TRUE(save_bank(state));
    EXPECT_EQ(backup_timestamps(state).size(), 1u);

    // An automatic save writes the bank but no snapshot; the next save adds the snapshot alone.
    state.bank.set_record_value(0, "磷", Json(4.0));
    // An autosave takes three steps: prepare the pending data, write it, then tell the bank which
    // state reached the disk. changed() is checked after the last step.
    auto pending = prepare_autosave(state);
    ASSERT_TRUE(pending);
    ASSERT_TRUE(write_autosave(*pending));
    state.bank.saved(pending->state);
    EXPECT_FALSE(state.bank.changed());
    EXPECT_EQ(read_file(state.bank_path), json_dump(test_document(state)));
    EXPECT_EQ(backup_timestamps(state).size(), 1u);
    ASSERT_TRUE(save_bank(state));
    ASSERT_EQ(backup_timestamps(state).size(), 2u);
    EXPECT_EQ(json_dump(*history_snapshot(history_path(state), backup_timestamps(state)[1])),
              json_dump(test_document(state)));
    const std::string saved = json_dump(test_document(state));

    // Taken a record at a time, the bytes are the same.
    BankBytes sliced(state);
    // next(1) handles one record per call and returns true when done; take() comes after that. The
    // document holds one record here, so one slice is expected, and an empty list would also need
    // one.
    int slices = 1;
    while (!sliced.next(1)) ++slices;
    EXPECT_EQ(sliced.take().bytes, saved);
    EXPECT_EQ(slices, std::max<int>(1, static_cast<int>(test_document(state)["土壤养分"].size())));

    // And the next start reads back what was saved.
    AppState again;
    start_up(again, options);
    EXPECT_EQ(json_dump(test_document(again)), saved);
    EXPECT_EQ(again.current_record_index, 3);
}

// A backup of a bank unchanged since it was read copies the file's bytes as they stand; a bank
// edited since, or a file written by someone else since, is written from memory.
TEST_F(Startup, ABackupOfAnUnchangedBankCopiesTheFileItWasReadFrom) {
    // The odd spacing and the 1.50 would not survive a parse and dump, so finding this exact text
    // in the history proves that the bytes were copied.
    const std::string text = "{ \"土壤养分\" : [ {\"省\": \"甲\", \"氮\": 1.50} ],\n  \"作物养分\": {} }";
    put(data / "data_bank_施肥.txt", text);
    start();
    ASSERT_TRUE(add_backup(state));
    EXPECT_NE(read_file(history_path(state))->find(text), std::string::npos);
    ASSERT_EQ(history_members(history_path(state)).size(), 1u);
    EXPECT_EQ(history_members(history_path(state))[0].records, 1u);

    // The file no longer matches the bank in memory. The backup must hold the record from memory,
    // not the empty list now on disk; values are compared because the layout may differ.
    put(state.bank_path, "{\"土壤养分\": []}");
    ASSERT_TRUE(add_backup(state));
    auto stamps = backup_timestamps(state);
    ASSERT_EQ(stamps.size(), 2u);
    EXPECT_EQ(*history_snapshot(history_path(state), stamps[1]), *json_parse(text));

    state.bank.set_record_value(0, "氮", Json(2.0));
    ASSERT_TRUE(add_backup(state));
    stamps = backup_timestamps(state);
    ASSERT_EQ(stamps.size(), 3u);
    EXPECT_EQ(json_dump(*history_snapshot(history_path(state), stamps[2])), json_dump(test_document(state)));

    // Saved, the file is the bank again: copied.
    ASSERT_TRUE(save_bank(state));
    const std::string saved = *read_file(state.bank_path);
    ASSERT_TRUE(add_backup(state));
    const std::string history = *read_file(history_path(state));
    // The newest snapshot ends one character before the end of the history. With 500 bytes of
    // history and 80 saved, it starts at offset 419 and leaves the last byte out.
    EXPECT_EQ(history.substr(history.size() - saved.size() - 1, saved.size()), saved);
}

TEST_F(Startup, RestoreAndEmptyTheHistory) {
    put_seed();
    start();
    set_changed(state, true);
    ASSERT_TRUE(save_bank(state));
    const std::string first = json_dump(test_document(state));
    test_document(state)["土壤养分"].push_back(Json{{"省", "丙"}});
    ASSERT_TRUE(add_backup(state));
    auto stamps = backup_timestamps(state);
    ASSERT_EQ(stamps.size(), 2u);

    // Lowered so the next checks can tell the two outcomes apart: an unknown timestamp leaves flag
    // and document alone, while a successful restore raises the flag, so the next save writes the
    // restored document.
    set_changed(state, false);
    EXPECT_FALSE(restore_from_history(state, "2000-01-01T00:00:00"));
    EXPECT_FALSE(state.bank.changed());
    EXPECT_EQ(test_document(state)["土壤养分"].size(), 1u);
    EXPECT_TRUE(restore_from_history(state, stamps[0]));
    EXPECT_EQ(json_dump(test_document(state)), first);
    EXPECT_TRUE(state.bank.changed());

    ASSERT_TRUE(clear_backups(state));
    // Clearing leaves an empty object in place of the file's content, and later backups are added
    // to it as usual.
    EXPECT_EQ(read_file(history_path(state)), "{}");
    EXPECT_TRUE(backup_timestamps(state).empty());
    EXPECT_FALSE(restore_from_history(state, stamps[0]));
    ASSERT_TRUE(add_backup(state));
    EXPECT_EQ(backup_timestamps(state).size(), 1u);
}

TEST_F(Startup, FailedWriteLeavesTheOldFileAndSaysWhy) {
    // A folder that cannot exist: its parent is a file (permissions do not stop root).
    put(root / "plain-file", "x");
    auto r = write_file_atomic(root / "plain-file" / "data_bank_施肥.txt", "{}");
    EXPECT_FALSE(r);
    EXPECT_NE(r.reason.find("未保存"), std::string::npos);
    EXPECT_NE(r.reason.find("不是文件夹"), std::string::npos);

    put_seed();
    // The folder can't be created, yet start-up returns with one warning instead of throwing, and
    // the later save reports its own failure.
    options.data_dir = root / "plain-file" / "data";
    auto report = start();
    EXPECT_EQ(report.warnings.size(), 1u);
    set_changed(state, true);
    r = save_bank(state);
    EXPECT_FALSE(r);
    EXPECT_FALSE(r.reason.empty());

    // A write that runs out of room part-way: the old content stays whole.
    fs::path target = root / "full" / "data_bank_施肥.txt";
    put(target, "old content");
    // By default this signal ends the process when a write passes the size limit. Ignored, it lets
    // the write fail with an error that the code under test can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Lowers the soft limit alone, so it can be raised again afterwards. At 4096 bytes, the
    // 100000-byte write stops part-way.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    r = write_file_atomic(target, std::string(100000, 'x'));
    // Put back before any check runs, because the limit holds for the whole process, including
    // test output sent to a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(r);
    EXPECT_FALSE(r.reason.empty());
    EXPECT_EQ(read_file(target), "old content");
    EXPECT_EQ(files_in(root / "full").size(), 1u);  // no temporary file left behind
}

TEST_F(Startup, ShippedSeedLoadsAndWritesBackByteForByte) {
    options.working_folder = fs::path(SENDRILO_SOURCE_DIR) / "assets";
    ASSERT_TRUE(start().warnings.empty());
    const Json bank = state.bank.document();
    // The seed must be laid out exactly as json_dump writes it; an edit by hand with other spacing
    // fails here.
    EXPECT_EQ(json_dump(bank), read_file(state.seed_path));

    const Json& crop = bank["作物养分"]["花生"];
    EXPECT_EQ(crop["收获物"], "荚果");
    // These must be stored as floats, so a whole amount needs its decimal point: 5.0 passes and 5
    // does not. The form settings below accept either.
    for (const char* need :
         {"氮(N)", "磷(P₂O₅)", "钾(K₂O)", "钙(Ca)", "硫(S)", "镁(Mg)", "硼(B)", "铁(Fe)", "锌(Zn)",
          "锰(Mn)", "铜(Cu)", "钼(Mo)", "氯(Cl)", "钴(Co)", "硅(Si)"})
        EXPECT_TRUE(crop[need].is_number_float()) << need;
    for (const char* form : {"固态肥", "液态肥"})
        for (const char* key : {"耕层厚度", "土壤容重", "根瘤菌供氮比", "校正系数", "钙肥利用率",
                                "氮肥利用率", "磷肥利用率", "钾肥利用率"})
            EXPECT_TRUE(crop[form][key].is_number()) << form << key;

    const Json& solid = bank["肥料养分"]["百分比(%)"];
    EXPECT_GE(solid.size(), 30u);
    // Key order matters as well as content: 尿素 has to be the first entry.
    EXPECT_EQ(solid.begin().key(), "尿素");
    for (const char* name :
         {"磷酸脲", "硫酸钾复合肥", "硅肥", "尿素", "根瘤菌", "ARC菌剂", "硫酸钴", "氯化钴"})
        EXPECT_TRUE(solid.contains(name)) << name;
    EXPECT_TRUE(solid["硅肥"]["养分"].contains("SiO₂"));
    for (const char* name : {"磷酸脲", "硫酸钾复合肥"})
        EXPECT_TRUE(bank["肥料养分"]["克/升"].contains(name)) << name;

    std::vector<std::string> keys;
    for (auto it = bank["临界养分"]["花生"].begin(); it != bank["临界养分"]["花生"].end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"碱解氮", "有效磷", "有效钾", "交换性钙", "交换性镁",
                                        "有效硫", "有效硼", "有效钼", "有效铁", "有效锌", "有效铜",
                                        "有效锰", "氯离子", "有机质", "pH", "有效钴", "有效硅"}));
    for (const char* form : {"固态肥", "液态肥"})
        EXPECT_NE(bank["施肥技术"]["花生"][form].get<std::string>().find('\n'), std::string::npos);

    const Json& plots = bank["土壤养分"];
    EXPECT_GE(plots.size(), 10u);
    EXPECT_LE(plots.size(), 20u);
    // The keys are compared as a sequence, so a record with the right keys in another order fails
    // too.
    for (const Json& r : plots) {
        std::vector<std::string> rk;
        for (auto it = r.begin(); it != r.end(); ++it) rk.push_back(it.key());
        EXPECT_EQ(rk, soil_record_keys());
    }
}

}  // namespace
