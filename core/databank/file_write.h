#pragma once
// Writing files so that a failure never leaves a half-written one behind.

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sendrilo {

// Outcome of a write: `ok` false carries the reason in Chinese, for the error box.
struct SaveResult {
    bool ok = true;
    std::string reason;
    // Beside a success: what was changed on the way, said to the user ("" for nothing).
    std::string note{};
    explicit operator bool() const { return ok; }
    static SaveResult failure(std::string why) { return {false, std::move(why)}; }
};

// Writes `bytes` to `path` through a temporary file in the same folder: write, sync, rename over
// the old file, sync the folder. On failure the old file is intact and the reason comes back.
SaveResult write_file_atomic(const std::filesystem::path& path, std::string_view bytes);
// A file being replaced: written under a temporary name in the same folder, then renamed over
// the target by commit(). Dropped without commit(), the temporary file is removed and the target
// is untouched.
class AtomicFile {
  public:
    explicit AtomicFile(const std::filesystem::path& target);
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();
    bool ok() const { return error_ == 0; }
    int fd() const { return fd_; }
    // For a library that writes by file name: it writes the same file that commit() syncs.
    const std::filesystem::path& temp_path() const { return temp_; }
    // Appends; false (and the file counts as failed) when the write fails.
    bool write(std::string_view bytes);
    // Records a failure met while filling the file (errno of the failed call).
    void fail(int error_number);
    // Syncs and renames over the target; the reason when anything failed on the way.
    SaveResult commit();
    SaveResult failure() const;
    // Closes the temporary file unsynced and hands it over (FileBatch renames it later); nothing
    // when the file failed.
    std::optional<std::filesystem::path> release();

  private:
    std::filesystem::path target_, temp_;
    int fd_ = -1;
    int error_ = 0;
    bool done_ = false;
};

// Many files written whole and made durable together (a batch of documents): each is written
// under a temporary name beside its target without a sync; commit() syncs the file system once,
// then renames each over its target and syncs each folder once. Syncing before the renames keeps
// a crash from leaving a half-written file under a target's name. Dropped without commit(), the
// temporary files are removed and no target is touched.
class FileBatch {
  public:
    // Makes the file system of an open folder durable, as syncfs(2): 0, else -1 with errno.
    using SyncFileSystem = std::function<int(int folder_fd)>;
    explicit FileBatch(SyncFileSystem sync = {});
    FileBatch(const FileBatch&) = delete;
    FileBatch& operator=(const FileBatch&) = delete;
    ~FileBatch();

    // Writes `bytes` for `target`. A failed one leaves nothing behind; the batch goes on. May be
    // called from several threads at once (not with commit()).
    SaveResult add(const std::filesystem::path& target, std::string_view bytes);
    std::size_t pending() const;

    struct Failed {
        std::filesystem::path target;
        std::string reason;
    };
    // Each target not durably in place, with the reason: all of them when the sync failed (no
    // target is touched then). Empty when every file is on the disk under its name.
    std::vector<Failed> commit();

  private:
    struct Pending {
        std::filesystem::path target, temp;
    };
    SyncFileSystem sync_;
    mutable std::mutex mutex_;  // over pending_
    std::vector<Pending> pending_;
};

// The same, with the content written by `fill` into the open temporary file (false: errno says
// why).
SaveResult write_file_atomic_with(const std::filesystem::path& path,
                                  const std::function<bool(int fd)>& fill);
// Writes all of `data` at the descriptor's position, retrying short writes.
bool write_all(int fd, const char* data, std::size_t size);

// Whole file as bytes; nothing when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

// A folder that exists; an error reading it counts as none.
bool is_folder(const std::filesystem::path& path);

// The reason of a failed system call, in Chinese.
std::string os_reason(int error_number);
// "<reason>，<path> 未保存", e.g. "磁盘空间不足，/…/data_bank_施肥.txt 未保存".
std::string write_failure(const std::filesystem::path& path, int error_number);

// Removes what a writer killed part-way left in `folder`: the temporary files of the named
// targets, and nothing else. Only for a folder no other writer uses at the moment (its lock
// held). Returns the removed files.
std::vector<std::filesystem::path> remove_orphaned_temporaries(
    const std::filesystem::path& folder, const std::vector<std::string>& targets);

// A folder the program writes documents or workbooks into (not the data folder, which has its
// lock). While one is alive, no other run removes temporary files there; the first to hold the
// folder alone removes what a killed run of the program left: hidden ".<name>.docx.tmp-XXXXXX",
// ".<name>.xlsx.tmp-XXXXXX" and ".sendrilo.tmp-XXXXXX" files, nothing else. The hold is an
// advisory lock on the folder itself, so nothing is added to it.
class OutputFolderUse {
  public:
    explicit OutputFolderUse(const std::filesystem::path& folder);
    ~OutputFolderUse();
    OutputFolderUse(const OutputFolderUse&) = delete;
    OutputFolderUse& operator=(const OutputFolderUse&) = delete;
    const std::vector<std::filesystem::path>& removed() const { return removed_; }

  private:
    int fd_ = -1;
    std::vector<std::filesystem::path> removed_;
};

// Renames a file aside as "<stem>(<label>_<local time>)<ext>" in its folder, never over another
// file. Returns the new path, or nothing with the reason in `error`.
std::optional<std::filesystem::path> move_aside(const std::filesystem::path& path,
                                                const std::string& label, std::string* error);

}  // namespace sendrilo
