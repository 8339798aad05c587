/*
 * Replaces files by filling a hidden temporary beside the target and renaming it into place, so
 * the target holds either its old bytes or the new ones. AtomicFile does this for one file with
 * its own sync; FileBatch lets AtomicFile fill the temporaries, takes them over through release(),
 * and syncs once per folder before renaming. AtomicFile keeps the first error number, which turns
 * later writes into no-ops and becomes the message in the end. The temporaries share one name
 * pattern, by which two sweeps recognise what a killed run left.
 */
#include "core/databank/file_write.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <vector>

#include "core/model/local_time.h"

namespace sendrilo {

namespace fs = std::filesystem;

namespace {
constexpr std::size_t kShortTempNameFrom = 200;
constexpr const char* kTempSuffix = ".tmp-";
constexpr std::size_t kTempRandom = 6;  // mkstemp's XXXXXX

// Gives the name without its six random characters. The constructor appends those and the sweeps
// match on the rest, so both must go through this function.
std::string temp_name_of(const std::string& target_name) {
    // The temporary name must fit where the final one fits: a long name gets a short one.
    std::string name = "." + target_name + kTempSuffix;
    // Counted in bytes: a target name of 188 bytes makes 1 + 188 + 5 + 6 = 200 and is kept, one of
    // 189 gets the short name. At three bytes a Chinese character, 63 characters are already too
    // long.
    return name.size() + kTempRandom > kShortTempNameFrom ? std::string(".sendrilo") + kTempSuffix
                                                          : name;
}

bool is_temp_of(const std::string& file_name, const std::string& prefix) {
    if (file_name.size() != prefix.size() + kTempRandom || file_name.rfind(prefix, 0) != 0)
        return false;
    // mkstemp fills in letters and digits, so a file with another character there is not its work
    // and stays.
    for (std::size_t i = prefix.size(); i < file_name.size(); ++i) {
        const char c = file_name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    }
    return true;
}
}  // namespace

std::string os_reason(int e) {
    switch (e) {
        case EACCES:
        case EPERM:
            return "没有写入权限";
        case ENOSPC:
            return "磁盘空间不足";
        case EDQUOT:
            return "超出磁盘配额";
        case EROFS:
            return "磁盘为只读";
        case EFBIG:
            return "文件超过允许的大小";
        case ENOENT:
            return "文件夹不存在";
        case ENOTDIR:
            return "路径中有一项不是文件夹";
        case EISDIR:
            return "该路径是一个文件夹";
        case EIO:
            return "磁盘读写出错";
        case ENAMETOOLONG:
            return "路径太长";
        case EMFILE:
        case ENFILE:
            return "打开的文件太多";
        default:
            return std::string("系统错误（") + std::strerror(e) + "）";
    }
}

std::string write_failure(const fs::path& path, int e) {
    return os_reason(e) + "，" + path.string() + " 未保存";
}

// On false, errno still holds the reason and part of the data may have been written.
bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            // A signal came before a byte was taken; the same range is tried again.
            if (errno == EINTR) continue;
            return false;
        }
        // A short write moves on by what was taken: 4 of 10 bytes leaves 6 to write from data + 4.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

// A rename is an entry in the folder, so it survives a crash for certain after the folder is
// synced. Failure is ignored here because the file already stands under its new name.
void sync_folder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

AtomicFile::AtomicFile(const fs::path& target) : target_(target) {
    fs::path folder = target.parent_path();
    // A bare file name has an empty parent, which cannot be opened as a folder.
    if (folder.empty()) folder = ".";
    std::string pattern =
        (folder / (temp_name_of(target.filename().string()) + std::string(kTempRandom, 'X')))
            .string();
    // mkstemp writes the chosen name back into its argument, so it needs a writable, terminated
    // buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = ::mkstemp(name.data());
    // temp_ stays empty and fd_ stays -1, so the destructor has nothing to close or remove.
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    temp_ = name.data();
    // Keep the old file's permissions; a new file gets the usual ones.
    struct stat old {};
    ::fchmod(fd_, ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
}

// Also cleans up after a failed commit(): done_ is then still false and the temporary file is
// removed.
AtomicFile::~AtomicFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!done_ && !temp_.empty()) ::unlink(temp_.c_str());
}

bool AtomicFile::write(std::string_view bytes) {
    if (error_ != 0) return false;
    // error_ of 0 means success, so a failure without an errno is recorded as EIO.
    if (!write_all(fd_, bytes.data(), bytes.size())) error_ = errno ? errno : EIO;
    return error_ == 0;
}

void AtomicFile::fail(int error_number) {
    if (error_ == 0) error_ = error_number ? error_number : EIO;
}

SaveResult AtomicFile::failure() const {
    return SaveResult::failure(write_failure(target_, error_ ? error_ : EIO));
}

SaveResult AtomicFile::commit() {
    // The bytes must reach the disk before the rename; otherwise a crash could leave the target's
    // name on an incomplete file.
    if (error_ == 0 && ::fsync(fd_) != 0) error_ = errno;
    // Closed even after an earlier failure. Some file systems report a write error only at close,
    // but the first error recorded wins.
    if (fd_ >= 0 && ::close(fd_) != 0 && error_ == 0) error_ = errno;
    // Linux gives the descriptor up even when close fails; closing the number again could hit a
    // file opened since by another thread.
    fd_ = -1;
    if (error_ == 0 && ::rename(temp_.c_str(), target_.c_str()) != 0) error_ = errno;
    if (error_ != 0) return failure();
    done_ = true;
    sync_folder(target_.parent_path().empty() ? fs::path(".") : target_.parent_path());
    return {};
}

std::optional<fs::path> AtomicFile::release() {
    if (fd_ >= 0 && ::close(fd_) != 0 && error_ == 0) error_ = errno;
    fd_ = -1;
    if (error_ != 0) return std::nullopt;
    // From here the caller owns the temporary file and must rename or remove it.
    done_ = true;
    return temp_;
}

FileBatch::FileBatch(SyncFileSystem sync)
    : sync_(sync ? std::move(sync) : SyncFileSystem([](int fd) { return ::syncfs(fd); })) {}

FileBatch::~FileBatch() {
    for (const Pending& p : pending_) ::unlink(p.temp.c_str());
}

// The file is written outside the lock, so several threads write at once and wait only to join the
// list. A failed write shows up in release(), and the AtomicFile then removes its temporary file.
SaveResult FileBatch::add(const fs::path& target, std::string_view bytes) {
    AtomicFile f(target);
    f.write(bytes);
    auto temp = f.release();
    if (!temp) return f.failure();
    const std::lock_guard lock(mutex_);
    pending_.push_back({target, std::move(*temp)});
    return {};
}

std::size_t FileBatch::pending() const {
    const std::lock_guard lock(mutex_);
    return pending_.size();
}

std::vector<FileBatch::Failed> FileBatch::commit() {
    std::vector<Pending> pending;
    {
        // The list is emptied here, so the destructor will not touch these files: below, each
        // temporary is either renamed or unlinked.
        const std::lock_guard lock(mutex_);
        pending = std::move(pending_);
        pending_.clear();
    }
    auto folder_of = [](const fs::path& target) {
        return target.parent_path().empty() ? fs::path(".") : target.parent_path();
    };
    std::vector<Failed> failed;
    // `remove` is false for files already renamed, whose temporary names are gone.
    auto fail_all = [&](const std::vector<Pending>& files, int e, bool remove) {
        for (const Pending& p : files) {
            if (remove) ::unlink(p.temp.c_str());
            failed.push_back({p.target, write_failure(p.target, e)});
        }
    };
    // Per folder: one sync of its file system before any rename, one of the folder after.
    std::map<fs::path, std::vector<Pending>> by_folder;
    // Thirty targets in one folder and ten in another cost two syncs instead of forty.
    for (Pending& p : pending) by_folder[folder_of(p.target)].push_back(std::move(p));
    for (const auto& [folder, files] : by_folder) {
        int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 || sync_(fd) != 0) {
            // Read before close, which may overwrite errno.
            const int e = errno ? errno : EIO;
            if (fd >= 0) ::close(fd);
            fail_all(files, e, true);
            continue;
        }
        std::vector<Pending> renamed;
        for (const Pending& p : files) {
            if (::rename(p.temp.c_str(), p.target.c_str()) == 0) {
                renamed.push_back(p);
            } else {
                const int e = errno;
                ::unlink(p.temp.c_str());
                failed.push_back({p.target, write_failure(p.target, e)});
            }
        }
        // The new files are in place by now, but their names might not survive a crash, so they
        // are reported as not durable.
        if (::fsync(fd) != 0) fail_all(renamed, errno ? errno : EIO, false);
        ::close(fd);
    }
    return failed;
}

SaveResult write_file_atomic(const fs::path& path, std::string_view bytes) {
    AtomicFile f(path);
    f.write(bytes);
    return f.commit();
}

SaveResult write_file_atomic_with(const fs::path& path, const std::function<bool(int fd)>& fill) {
    AtomicFile f(path);
    if (f.ok()) {
        // Cleared so that a `fill` that fails without a system call does not report some older
        // error; fail() turns 0 into EIO.
        errno = 0;
        if (!fill(f.fd())) f.fail(errno);
    }
    return f.commit();
}

std::vector<fs::path> remove_orphaned_temporaries(const fs::path& folder,
                                                 const std::vector<std::string>& targets) {
    std::vector<fs::path> removed;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        for (const std::string& target : targets) {
            if (!is_temp_of(name, temp_name_of(target))) continue;
            std::error_code kind;
            if (it->is_regular_file(kind) && ::unlink(it->path().c_str()) == 0)
                removed.push_back(it->path());
            // Two long target names share the short prefix, so one match settles the entry.
            break;
        }
    }
    return removed;
}

namespace {

// A temporary file of a document or workbook this program writes (see temp_name_of).
bool is_output_temporary(const std::string& name) {
    const std::string marker = kTempSuffix;
    const std::size_t at = name.rfind(marker);
    if (name.empty() || name[0] != '.' || at == std::string::npos ||
        name.size() != at + marker.size() + kTempRandom)
        return false;
    // For ".a.docx.tmp-Ab12Cd" the marker is at 7 and the target is "a.docx". A bare ".docx" has
    // just 5 characters and does not count as ours.
    const std::string target = name.substr(1, at - 1);
    const bool ours = target == "sendrilo" || (target.size() > 5 && (target.ends_with(".docx") ||
                                                                     target.ends_with(".xlsx")));
    return ours && is_temp_of(name, name.substr(0, at + marker.size()));
}

}  // namespace

OutputFolderUse::OutputFolderUse(const fs::path& folder) {
    fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    // Succeeds only while no other run holds the folder; otherwise the sweep is skipped. The
    // shared lock taken afterwards waits for another run's sweep to end and lasts until the
    // descriptor is closed.
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        // Alone here: whatever temporary file of ours lies here belongs to a run that ended.
        std::error_code ec;
        for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end;
             !ec && it != end; it.increment(ec)) {
            std::error_code kind;
            if (is_output_temporary(it->path().filename().string()) &&
                it->is_regular_file(kind) && ::unlink(it->path().c_str()) == 0)
                removed_.push_back(it->path());
        }
    }
    ::flock(fd_, LOCK_SH);
}

OutputFolderUse::~OutputFolderUse() {
    if (fd_ >= 0) ::close(fd_);
}

bool is_folder(const fs::path& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

std::optional<std::string> read_file(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // Opening a folder for reading succeeds, so the kind is checked here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string out;
    // One byte more than the size, so that reaching the end needs no second buffer.
    out.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
        // Reading into no space would return 0 and look like the end of the file.
        if (got == out.size()) out.resize(out.size() + 65536);  // the file has grown
        ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    out.resize(got);
    return out;
}

std::optional<fs::path> move_aside(const fs::path& path, const std::string& label,
                                   std::string* error) {
    std::string stamp = local_time_text(std::time(nullptr), "%Y%m%d-%H%M%S");
    std::string base = path.stem().string() + "(" + label + "_" + stamp;
    // The first try ends in the time stamp, a second within the same second in "_2", and so on up
    // to "_999".
    for (int n = 1; n < 1000; ++n) {
        std::string name =
            base + (n > 1 ? "_" + std::to_string(n) : "") + ")" + path.extension().string();
        fs::path target = path.parent_path() / name;
        // A hard link never replaces an existing file, so no earlier copy is lost.
        if (::link(path.c_str(), target.c_str()) == 0) {
            // If the old name cannot be removed, the new one is taken back, so the file does not
            // stay under two names.
            if (::unlink(path.c_str()) != 0) {
                int e = errno;
                ::unlink(target.c_str());
                if (error) *error = os_reason(e);
                return std::nullopt;
            }
            sync_folder(path.parent_path().empty() ? fs::path(".") : path.parent_path());
            return target;
        }
        if (errno == EEXIST) continue;
        if (errno == EPERM || errno == EXDEV || errno == EMLINK || errno == ENOTSUP) {
            // No hard links here (some USB file systems): rename, checking first.
            std::error_code ec;
            // rename would silently replace an existing file, hence the check and the next number.
            if (fs::exists(target, ec)) continue;
            if (::rename(path.c_str(), target.c_str()) == 0) return target;
        }
        if (error) *error = os_reason(errno);
        return std::nullopt;
    }
    if (error) *error = "同名文件太多";
    return std::nullopt;
}

}  // namespace sendrilo
