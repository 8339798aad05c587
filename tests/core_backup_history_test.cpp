#include "core/databank/backup_history.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/falloc.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>

#include "core/databank/file_write.h"
#include "older_history.h"
#include "small_disk.h"
#include "temp_folder.h"

using namespace sendrilo;
namespace fs = std::filesystem;

namespace {

class History : public ::testing::Test {
  protected:
    static std::string ts(int n) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "2026-01-01T10:%02d:%02d.%06d", n / 60, n % 60, n);
        return buf;
    }
    // A small data bank in the file form that says which snapshot it is.
    static std::string snap(int n) {
        return json_dump(Json{{"土壤养分", Json::array({Json{{"地块", "第" + std::to_string(n)}}})},
                              {"n", n},
                              {"说明", "含\"引号\"和}括号{与, \"逗号\": 的文字"}});
    }
    std::string content() const { return read_file(file).value_or("<none>"); }
    // The file read as JSON by an ordinary reader.
    Json parsed() const {
        auto v = json_parse(content());
        EXPECT_TRUE(v && v->is_object()) << content().substr(0, 200);
        return v ? *v : Json();
    }
    const sendrilo::testing::TempFolder temp;
    const fs::path dir = temp.path();
    fs::path file = dir / "data_bank_施肥备份.txt";
    // A folder on a file system that cuts blocks off the front of a file.
    std::optional<sendrilo::testing::TempFolder> cut_folder;
};

// Whether files in `folder` can have blocks cut off their front.
bool can_cut_front(const fs::path& folder) {
    fs::path probe = folder / ("sdr-cut-probe-" + std::to_string(::getpid()));
    int fd = ::open(probe.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    std::string block(2 * 65536, 'x');
    bool ok = ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size()) &&
              ::fsync(fd) == 0 && ::fallocate(fd, FALLOC_FL_COLLAPSE_RANGE, 0, 65536) == 0;
    ::close(fd);
    fs::remove(probe);
    return ok;
}

TEST_F(History, KeepsTheNewestSixtyOneWhetherCutInPlaceOrRewritten) {
    // The temporary folder may be on a file system without the cut (tmpfs); the build folder,
    // where the tests run, is tried as well.
    fs::path cut_parent;
    for (const fs::path& p : {fs::temp_directory_path(), fs::current_path()})
        if (cut_parent.empty() && can_cut_front(p)) cut_parent = p;
    for (bool in_place : {true, false}) {
        SCOPED_TRACE(in_place ? "cut in place" : "rewritten");
        if (in_place) {
            if (cut_parent.empty()) {
                std::cout << "[ SKIPPED  ] cut in place: no file system here cuts blocks off the "
                             "front of a file; only the rewrite is checked\n";
                continue;
            }
            cut_folder.emplace(cut_parent);
            file = *cut_folder / "data_bank_施肥备份.txt";
        } else {
            file = dir / "data_bank_施肥备份.txt";
        }
        const HistoryOptions options{in_place, nullptr};
        fs::remove(file);
        for (int i = 0; i < 61; ++i) ASSERT_TRUE(history_add(file, ts(i), snap(i), options)) << i;
        auto keys = history_timestamps(file);
        ASSERT_EQ(keys.size(), 61u);
        EXPECT_EQ(keys.front(), ts(0));

        for (int i = 61; i < 64; ++i) {
            HistoryWrite written{};
            ASSERT_TRUE(history_add(file, ts(i), snap(i), {in_place, &written}));
            EXPECT_EQ(written, in_place ? HistoryWrite::in_place : HistoryWrite::rewritten) << i;
        }
        keys = history_timestamps(file);
        ASSERT_EQ(keys.size(), 61u);
        EXPECT_EQ(keys.front(), ts(3));
        EXPECT_EQ(keys.back(), ts(63));

        Json all = parsed();
        ASSERT_EQ(all.size(), 61u);
        EXPECT_EQ(all.begin().key(), ts(3));
        for (int i : {3, 30, 63}) {
            EXPECT_EQ(json_dump(all[ts(i)]), snap(i));
            auto one = history_snapshot(file, ts(i));
            ASSERT_TRUE(one);
            EXPECT_EQ(json_dump(*one), snap(i));
        }
        EXPECT_FALSE(history_snapshot(file, ts(2)));
    }
}

TEST_F(History, RepeatedTimestampReplacesTheValueInPlace) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(history_add(file, ts(i), snap(i)));
    ASSERT_TRUE(history_add(file, ts(2), snap(20)));  // the newest
    ASSERT_TRUE(history_add(file, ts(0), snap(10)));  // an older one
    EXPECT_EQ(history_timestamps(file), (std::vector<std::string>{ts(0), ts(1), ts(2)}));
    Json all = parsed();
    EXPECT_EQ(json_dump(all[ts(0)]), snap(10));
    EXPECT_EQ(json_dump(all[ts(1)]), snap(1));
    EXPECT_EQ(json_dump(all[ts(2)]), snap(20));
}

TEST_F(History, TornEndKeepsTheCompleteSnapshots) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(history_add(file, ts(i), snap(i)));
    const std::string whole = content();
    const std::size_t last_value_end = whole.size() - 1;  // before the closing brace
    struct Cut {
        std::size_t keep;
        std::size_t complete;
    } cuts[] = {
        {whole.size() - 1, 3},                    // only the closing brace lost
        {last_value_end - 1, 2},                  // inside the newest snapshot
        {whole.size() - snap(2).size() - 30, 2},  // inside its key
        {4096 + 10, 1},                           // inside the second slot's header
        {1, 0},                                   // nothing but the opening brace
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.keep);
        ASSERT_TRUE(write_file_atomic(file, whole.substr(0, c.keep)));
        EXPECT_EQ(history_timestamps(file).size(), c.complete);
        ASSERT_TRUE(history_add(file, ts(9), snap(9)));
        auto keys = history_timestamps(file);
        ASSERT_EQ(keys.size(), c.complete + 1);
        EXPECT_EQ(keys.back(), ts(9));
        Json all = parsed();
        for (std::size_t i = 0; i < c.complete; ++i)
            EXPECT_EQ(json_dump(all[ts(static_cast<int>(i))]), snap(static_cast<int>(i)));
    }
}

TEST_F(History, OtherLayoutsAreReadAndCarriedOver) {
    // An older history in the plain file form, and one written by hand with white space.
    Json old = Json::object();
    for (int i = 0; i < 61; ++i) old[ts(i)] = *json_parse(snap(i));
    for (const std::string& text :
         {json_dump(old), std::string("\n {\"a\" : 1 ,\n \"b\":[{}]}\n")}) {
        ASSERT_TRUE(write_file_atomic(file, text));
        Json before = *json_parse(text);
        auto keys = history_timestamps(file);
        ASSERT_EQ(keys.size(), before.size());
        ASSERT_TRUE(history_add(file, ts(99), snap(99)));
        Json after = parsed();
        std::size_t kept = std::min<std::size_t>(before.size(), 60);
        ASSERT_EQ(after.size(), kept + 1);
        auto it = before.begin();
        std::advance(it, static_cast<long>(before.size() - kept));
        for (; it != before.end(); ++it) EXPECT_EQ(after[it.key()], it.value()) << it.key();
    }
}

// Each slot header keeps its snapshot's record count, so that a list reads headers only; the
// snapshots of an older history are counted by reading them, and keep their place and count
// when a new snapshot is added.
TEST_F(History, RecordCountsComeFromTheHeadersOrFromReadingOlderSnapshots) {
    auto with_records = [](std::size_t n) {
        Json records = Json::array();
        for (std::size_t i = 0; i < n; ++i) records.push_back(Json{{"地块", std::to_string(i)}});
        return json_dump(Json{{"n", 1}, {"土壤养分", records}});
    };
    const std::vector<std::pair<std::string, std::string>> old{
        {ts(0), with_records(2)}, {ts(1), json_dump(Json{{"n", 1}})}, {ts(2), with_records(0)},
        {ts(3), with_records(3)}};
    const std::vector<std::size_t> counts{2, 0, 0, 3};
    for (const std::string& text :
         {sendrilo::testing::slots_without_counts(old), sendrilo::testing::plain_history(old)}) {
        ASSERT_TRUE(write_file_atomic(file, text));
        ASSERT_EQ(parsed().size(), old.size());
        auto members = history_members(file);
        ASSERT_EQ(members.size(), old.size());
        for (std::size_t i = 0; i < old.size(); ++i) {
            EXPECT_EQ(members[i].timestamp, old[i].first);
            EXPECT_FALSE(members[i].counted);
            EXPECT_EQ(history_count_records(file, old[i].first), counts[i]);
        }
        ASSERT_TRUE(history_add(file, ts(4), with_records(5)));
        members = history_members(file);
        ASSERT_EQ(members.size(), old.size() + 1);
        EXPECT_TRUE(members.back().counted);
        EXPECT_EQ(members.back().records, 5u);
        const auto all = history_record_counts(file);
        ASSERT_EQ(all.size(), old.size() + 1);
        for (std::size_t i = 0; i < old.size(); ++i) {
            EXPECT_EQ(all[i].first, old[i].first);
            EXPECT_EQ(all[i].second, counts[i]) << i;
        }
        EXPECT_EQ(*history_snapshot(file, ts(4)), *json_parse(with_records(5)));
        EXPECT_EQ(*history_snapshot(file, ts(0)), *json_parse(old[0].second));
    }
    // A new history: every count in its header, also after the oldest were dropped.
    fs::remove(file);
    for (int i = 0; i < 63; ++i) ASSERT_TRUE(history_add(file, ts(10 + i), with_records(static_cast<std::size_t>(i % 4))));
    const auto members = history_members(file);
    ASSERT_EQ(members.size(), kHistoryLimit);
    for (std::size_t i = 0; i < members.size(); ++i) {
        EXPECT_TRUE(members[i].counted);
        EXPECT_EQ(members[i].records, (i + 2) % 4) << i;
    }
}

TEST_F(History, UnreadableHistoryIsKeptAsideAndANewOneStarts) {
    struct Case {
        std::string bad;
        std::vector<std::string> kept;  // complete members before the damage carry over
    } cases[] = {
        {"garbage", {}},
        {"[1, 2]", {}},
        {"", {}},
        {"{\"a\": 1 \"b\": 2}", {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bad);
        fs::remove_all(dir);
        fs::create_directories(dir);
        ASSERT_TRUE(write_file_atomic(file, c.bad));
        ASSERT_TRUE(history_add(file, ts(1), snap(1)));
        auto expected = c.kept;
        expected.push_back(ts(1));
        EXPECT_EQ(history_timestamps(file), expected);
        std::vector<fs::path> aside;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().find("无法读取") != std::string::npos)
                aside.push_back(e.path());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(read_file(aside[0]), c.bad);
        EXPECT_EQ(parsed().size(), expected.size());
    }
}

TEST_F(History, DamageInTheMiddleKeepsEarlierSnapshotsAndTheFile) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(history_add(file, ts(i), snap(i)));
    std::string text = content();
    std::size_t second = text.find(ts(1));
    text[second - 1] = 'x';  // the second key's opening quote
    ASSERT_TRUE(write_file_atomic(file, text));
    ASSERT_TRUE(history_add(file, ts(5), snap(5), {false, nullptr}));
    EXPECT_EQ(history_timestamps(file), (std::vector<std::string>{ts(0), ts(5)}));
    int aside = 0;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path() != file && read_file(e.path()) == text) ++aside;
    EXPECT_EQ(aside, 1);
}

TEST_F(History, HandWrittenFilesTornOrDamagedInTheirValues) {
    struct Case {
        std::string text;
        std::vector<std::string> complete;
        bool kept_aside;  // damaged: the file is kept aside before the rewrite
    } cases[] = {
        // Escaped quotes and braces inside a string are not the end of the value.
        {R"({"a": {"s": "x\"}, \"b\": {"}, "b": {"s": "y\"}"})", {"a", "b"}, false},
        {R"({"a": {"s": "x\"}"}, "b": {"s": "y\"}, \"c\)", {"a"}, false},
        {R"({"a": 1, "b": "x\u4e)", {"a"}, false},
        // NaN and infinities count as numbers.
        {R"({"a": {"v": NaN, "w": -Infinity}, "b": [Infinity]})", {"a", "b"}, false},
        // A number at the very end may be cut short; with a byte after it, it is whole.
        {R"({"a": {}, "b": 12)", {"a"}, false},
        {"{\"a\": {}, \"b\": 12 ", {"a", "b"}, false},
        // Keys with escapes are read as the text they stand for.
        {R"({"\u4e2d\"q": true})", {"中\"q"}, false},
        // Bytes after the closing brace: torn, not damaged.
        {R"({"a": {}} x)", {"a"}, false},
        // What an interrupted cut leaves of a file in another layout.
        {R"( , "a": {}, "b": null})", {"a", "b"}, false},
        // Damage inside a snapshot ends the complete members before it.
        {R"({"a": {}, "b": {"x": 1,, "y": 2}, "c": {}})", {"a"}, true},
        {R"({"a": {}, "b": {"x": tru}, "c": {}})", {"a"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        fs::remove_all(dir);
        fs::create_directories(dir);
        ASSERT_TRUE(write_file_atomic(file, c.text));
        EXPECT_EQ(history_timestamps(file), c.complete);
        ASSERT_TRUE(history_add(file, ts(1), snap(1)));
        auto expected = c.complete;
        expected.push_back(ts(1));
        EXPECT_EQ(history_timestamps(file), expected);
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++files;
        EXPECT_EQ(files, c.kept_aside ? 2u : 1u);
    }

    ASSERT_TRUE(write_file_atomic(file, cases[3].text));
    auto a = history_snapshot(file, "a");
    ASSERT_TRUE(a);
    EXPECT_TRUE(std::isnan((*a)["v"].get<double>()));
    EXPECT_EQ((*a)["w"].get<double>(), -std::numeric_limits<double>::infinity());

    // A key with escapes in the slot layout.
    fs::remove(file);
    const std::string odd = "2026-01-01T10:00:00 中\"\\";
    ASSERT_TRUE(history_add(file, odd, snap(1)));
    ASSERT_TRUE(history_add(file, ts(2), snap(2)));
    EXPECT_EQ(history_timestamps(file), (std::vector<std::string>{odd, ts(2)}));
    auto one = history_snapshot(file, odd);
    ASSERT_TRUE(one);
    EXPECT_EQ(json_dump(*one), snap(1));
}

TEST_F(History, InterruptedCutIsStillReadAndMendedByTheNextBackup) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(history_add(file, ts(i), snap(i)));
    std::string text = content();
    // What a cut leaves when it stops before putting the opening brace back.
    std::string cut = text.substr(4096);
    ASSERT_EQ(cut[0], ',');
    ASSERT_TRUE(write_file_atomic(file, cut));
    EXPECT_EQ(history_timestamps(file), (std::vector<std::string>{ts(1), ts(2)}));
    ASSERT_TRUE(history_add(file, ts(3), snap(3)));
    EXPECT_EQ(parsed().size(), 3u);
}

TEST_F(History, EmptyOrMissingHistory) {
    EXPECT_TRUE(history_timestamps(file).empty());
    EXPECT_FALSE(history_snapshot(file, ts(1)));
    ASSERT_TRUE(write_file_atomic(file, "{}"));
    EXPECT_TRUE(history_timestamps(file).empty());
    ASSERT_TRUE(history_add(file, ts(1), snap(1)));
    EXPECT_EQ(parsed().size(), 1u);
}

TEST_F(History, AnAppendCutShortIsCutOffWhereItStands) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(history_add(file, ts(i), snap(i)));
    const std::string before = content();
    // What the next append writes in full, to be cut short as a kill or a full disk leaves it.
    const fs::path other = dir / "other.txt";
    ASSERT_TRUE(write_file_atomic(other, before));
    ASSERT_TRUE(history_add(other, ts(3), snap(3)));
    const std::string after = read_file(other).value_or("");
    ASSERT_GE(after.size(), before.size() + 4096);
    for (std::size_t keep : {before.size(), before.size() + 2, (before.size() / 4096 + 1) * 4096 + 9,
                             after.size() - 40}) {
        SCOPED_TRACE(keep);
        ASSERT_TRUE(write_file_atomic(file, after.substr(0, keep)));
        HistoryWrite how = HistoryWrite::rewritten;
        ASSERT_TRUE(history_add(file, ts(9), snap(9), {.written = &how}));
        EXPECT_EQ(how, HistoryWrite::in_place);
        EXPECT_EQ(history_timestamps(file), (std::vector<std::string>{ts(0), ts(1), ts(2), ts(9)}));
        EXPECT_EQ(json_dump(parsed()[ts(2)]), snap(2));
    }
}

TEST_F(History, AFullDiskLeavesTheHistoryWholeAndLaterSavesNeedRoomForOneSnapshotOnly) {
    sendrilo::testing::SmallDisk disk(4 << 20);
    if (!disk.mounted()) GTEST_SKIP() << "no right to mount a small file system here";
    const fs::path on_disk = disk / "data_bank_施肥备份.txt";
    auto big = [](int n, std::size_t bytes) {
        return json_dump(Json{{"n", n}, {"土壤养分", std::string(bytes, 'x')}});
    };
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(history_add(on_disk, ts(i), big(i, 200000)));
    const std::string before = read_file(on_disk).value_or("");
    disk.fill_leaving(300000);

    SaveResult failed = history_add(on_disk, ts(6), big(6, 500000));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.reason.rfind("磁盘空间不足，", 0), 0u) << failed.reason;
    EXPECT_EQ(read_file(on_disk), before);

    // Room for one more snapshot, far from room for a second copy of the history.
    HistoryWrite how = HistoryWrite::rewritten;
    ASSERT_TRUE(history_add(on_disk, ts(7), big(7, 100000), {.written = &how}));
    EXPECT_EQ(how, HistoryWrite::in_place);
    EXPECT_EQ(history_timestamps(on_disk).size(), 7u);
    EXPECT_TRUE(history_snapshot(on_disk, ts(7)));
}

TEST(BackupTimestamp, LocalIsoFormWithMicrosecondsUnlessWhole) {
    std::tm tm{};
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 5;
    tm.tm_hour = 8;
    tm.tm_min = 9;
    tm.tm_sec = 10;
    tm.tm_isdst = -1;
    auto whole = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    EXPECT_EQ(backup_timestamp(whole), "2024-03-05T08:09:10");
    EXPECT_EQ(backup_timestamp(whole + std::chrono::microseconds(250000)),
              "2024-03-05T08:09:10.250000");
    EXPECT_EQ(backup_timestamp(whole + std::chrono::microseconds(7)), "2024-03-05T08:09:10.000007");
}

}  // namespace
