#pragma once
// One writer per data folder: a lock file held with an advisory lock (flock) for as long as a
// program has the data bank loaded for writing. The system drops the lock when the process
// ends, however it ends, so a lock file left by a dead process never blocks anyone.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace sendrilo {

inline constexpr const char* kLockFile = "sendrilo.lock";
// The desktop program's name in the lock note.
inline constexpr const char* kDesktopProgram = "sendrilo";

class DataFolderLock {
  public:
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    struct Attempt {
        std::unique_ptr<DataFolderLock> lock;  // set when this process now holds the folder
        bool busy = false;                     // another process holds it
        std::string holder;                    // who, in Chinese: "进程 123（sendrilo-cli），自 …起"
    };
    // One try, no waiting. A folder where no lock file can be made (read-only medium) is not
    // busy: there is nothing to protect there, saving fails on its own.
    static Attempt try_lock(const std::filesystem::path& folder, const std::string& program);
    // Tries until `wait` has passed.
    static Attempt lock_within(const std::filesystem::path& folder, const std::string& program,
                               std::chrono::milliseconds wait);

  private:
    explicit DataFolderLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace sendrilo
