#include "core/backup_history.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/falloc.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "core/file_write.h"

using namespace sendrilo;
namespace fs = std::filesystem;

namespace {

class History : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "sdr-history-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        file = dir / "data_bank_施肥备份.txt";
    }
    void TearDown() override {
        fs::remove_all(dir);
        if (!cut_dir.empty()) fs::remove_all(cut_dir);
    }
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
    fs::path dir, file;
    fs::path cut_dir;  // a folder on a file system that cuts blocks off the front of a file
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
            std::string pattern = (cut_parent / "sdr-history-cut-XXXXXX").string();
            cut_dir = mkdtemp(pattern.data());
            file = cut_dir / "data_bank_施肥备份.txt";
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
