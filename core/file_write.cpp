#include "core/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

namespace sendrilo {

namespace fs = std::filesystem;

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
    return "无法写入文件 " + path.string() + "：" + os_reason(e);
}

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

void sync_folder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

SaveResult write_file_atomic(const fs::path& path, std::string_view bytes) {
    return write_file_atomic_with(
        path, [&](int fd) { return write_all(fd, bytes.data(), bytes.size()); });
}

SaveResult write_file_atomic_with(const fs::path& path, const std::function<bool(int fd)>& fill) {
    fs::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    std::string pattern = (folder / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) return SaveResult::failure(write_failure(path, errno));
    fs::path temp(name.data());

    // Keep the old file's permissions; a new file gets the usual ones.
    struct stat old {};
    mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    ::fchmod(fd, mode);

    int err = 0;
    errno = 0;
    if (!fill(fd) || ::fsync(fd) != 0) err = errno ? errno : EIO;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        return SaveResult::failure(write_failure(path, err));
    }
    sync_folder(folder);
    return {};
}

std::optional<std::string> read_file(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string out;
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    for (;;) {
        if (got == out.size()) out.resize(out.size() + 65536);  // the file may have grown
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
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::string base = path.stem().string() + "(" + label + "_" + stamp;
    for (int n = 1; n < 1000; ++n) {
        std::string name =
            base + (n > 1 ? "_" + std::to_string(n) : "") + ")" + path.extension().string();
        fs::path target = path.parent_path() / name;
        // A hard link never replaces an existing file, so no earlier copy is lost.
        if (::link(path.c_str(), target.c_str()) == 0) {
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
