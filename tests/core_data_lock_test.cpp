#include "core/databank/data_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "temp_folder.h"

namespace sendrilo {
namespace {

namespace fs = std::filesystem;

TEST(DataFolderLock, OneHolderAtATimeAndTheSecondLearnsWho) {
    const testing::TempFolder f;
    auto first = DataFolderLock::try_lock(f.path(), "甲");
    ASSERT_TRUE(first.lock);
    EXPECT_FALSE(first.busy);

    // A second open of the lock file conflicts even inside one process.
    auto second = DataFolderLock::lock_within(f.path(), "乙", std::chrono::milliseconds(120));
    EXPECT_FALSE(second.lock);
    EXPECT_TRUE(second.busy);
    EXPECT_NE(second.holder.find("进程 " + std::to_string(::getpid()) + "（甲）"),
              std::string::npos)
        << second.holder;

    first.lock.reset();
    auto third = DataFolderLock::try_lock(f.path(), "乙");
    EXPECT_TRUE(third.lock);
}

TEST(DataFolderLock, StaleLockFileNeverBlocks) {
    const testing::TempFolder f;
    // Left by a process that died: the file and its note are there, the lock is not.
    std::ofstream(f.path() / kLockFile) << "进程 999999（sendrilo），自 2020-01-01 00:00:00 起";
    auto a = DataFolderLock::try_lock(f.path(), "甲");
    EXPECT_TRUE(a.lock);
    EXPECT_FALSE(a.busy);
}

TEST(DataFolderLock, FolderWithoutALockFileIsNotBusy) {
    const testing::TempFolder f;
    auto a = DataFolderLock::try_lock(f.path() / "没有", "甲");
    EXPECT_FALSE(a.lock);
    EXPECT_FALSE(a.busy);
}

}  // namespace
}  // namespace sendrilo
