// Saves that fail on the command line: said in Chinese with the file not saved, a non-zero exit
// status, and no word of success.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli_running.h"
#include "small_disk.h"

namespace fs = std::filesystem;
using namespace sendrilo;
using namespace sendrilo::testing;

namespace {

// The system's and the workbook library's own English words for a failure.
bool has_english_reason(const std::string& text) {
    for (const char* word : {"ERROR", "rror", "System", "space", "Read-only", "ZIP", "zip",
                             "permission", "Permission"})
        if (text.find(word) != std::string::npos) return true;
    return false;
}

using CliSaveFailure = CliFolder;

TEST_F(CliSaveFailure, ExportToAFullOrReadOnlyDiskSaysSoInChinese) {
    struct Case {
        const char* what;
        bool read_only;
        const char* reason;
    } cases[] = {{"full", false, "磁盘空间不足，"}, {"read-only", true, "磁盘为只读，"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmallDisk disk(256 << 10);
        if (!disk.mounted()) GTEST_SKIP() << "no right to mount a small file system here";
        const fs::path out = disk / "导出";
        fs::create_directories(out);
        if (c.read_only) {
            ASSERT_TRUE(disk.make_read_only());
        } else {
            disk.fill_leaving(0);
        }
        Outcome r = run({"export", out.string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_NE(r.err.find((out / "耕地参数表.xlsx").string() + " 未保存"), std::string::npos)
            << r.err;
        EXPECT_FALSE(has_english_reason(r.err)) << r.err;
        EXPECT_TRUE(fs::is_empty(out));  // neither the workbook nor a temporary file
    }
}

// The export writes elsewhere: a data folder that can only be read does not stop it.
TEST_F(CliSaveFailure, ExportFromAReadOnlyDataFolderStillWritesTheWorkbook) {
    SmallDisk disk(512 << 10);
    if (!disk.mounted()) GTEST_SKIP() << "no right to mount a small file system here";
    const fs::path folder = disk / "data";
    bank(seed_bank(), folder);
    ASSERT_TRUE(disk.make_read_only());
    const fs::path out = root / "导出";
    Outcome r = run({"export", out.string()}, folder);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("已导出"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(out / "耕地参数表.xlsx"));
    EXPECT_NE(r.err.find("提醒：数据库未能保存（磁盘为只读"), std::string::npos) << r.err;
    EXPECT_FALSE(has_english_reason(r.err)) << r.err;
}

TEST_F(CliSaveFailure, ADataFolderOnAFullDiskIsNeverReportedSaved) {
    SmallDisk disk(512 << 10);
    if (!disk.mounted()) GTEST_SKIP() << "no right to mount a small file system here";
    const fs::path folder = disk / "data";
    bank(seed_bank(), folder);
    const std::string before = slurp(folder / "data_bank_施肥.txt");
    disk.fill_leaving(4 << 10);
    Outcome r = run({"price", "尿素", "3.3"}, folder);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("磁盘空间不足，"), std::string::npos) << r.err;
    EXPECT_FALSE(has_english_reason(r.err)) << r.err;
    EXPECT_EQ(slurp(folder / "data_bank_施肥.txt"), before);
}

TEST_F(CliSaveFailure, AnUnreadableDataBankIsToldAtEveryRunUntilASave) {
    spit(data / "data_bank_施肥.txt", "{\"土壤养分\": [");
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        Outcome r = run({"records"});
        EXPECT_EQ(r.status, 1);  // the records listed are not the user's
        EXPECT_NE(r.err.find("无法读取"), std::string::npos) << r.err;
    }
    // A save here is the user's answer: from then on the data bank is theirs.
    ASSERT_EQ(run({"price", "尿素", "3.3"}).status, 0);
    Outcome r = run({"records"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

}  // namespace
