#include "documents/workbook_file.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace sendrilo {

namespace {

// Keeps stderr quiet while it lives.
class QuietStderr {
  public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    ~QuietStderr() {
        std::fflush(stderr);
        if (saved_ < 0) return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

  private:
    int saved_ = -1;
};

bool is_file_error(int e) {
    switch (e) {
        case ENOSPC:
        case EDQUOT:
        case EROFS:
        case EACCES:
        case EPERM:
        case EIO:
        case EFBIG:
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG:
        case EMFILE:
        case ENFILE:
            return true;
        default:
            return false;
    }
}

// The library loses errno on its way out of some failures: a folder without room says it too.
bool folder_is_full(const std::filesystem::path& folder) {
    struct statvfs fs {};
    constexpr unsigned long long kRoomNeeded = 64 * 1024;
    return ::statvfs(folder.empty() ? "." : folder.c_str(), &fs) == 0 &&
           static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < kRoomNeeded;
}

std::string reason(lxw_error e, int error_number, const std::filesystem::path& file) {
    switch (e) {
        case LXW_ERROR_MEMORY_MALLOC_FAILED:
            return "内存不足，" + file.string() + " 未保存";
        case LXW_ERROR_CREATING_XLSX_FILE:
        case LXW_ERROR_CREATING_TMPFILE:
        case LXW_ERROR_READING_TMPFILE:
        case LXW_ERROR_ZIP_FILE_OPERATION:
        case LXW_ERROR_ZIP_PARAMETER_ERROR:
        case LXW_ERROR_ZIP_BAD_ZIP_FILE:
        case LXW_ERROR_ZIP_INTERNAL_ERROR:
        case LXW_ERROR_ZIP_FILE_ADD:
        case LXW_ERROR_ZIP_CLOSE:
            if (is_file_error(error_number)) return write_failure(file, error_number);
            if (folder_is_full(file.parent_path())) return write_failure(file, ENOSPC);
            return "写入工作簿时出错，" + file.string() + " 未保存";
        default:
            return "工作簿无法生成（错误 " + std::to_string(static_cast<int>(e)) + "），" +
                   file.string() + " 未保存";
    }
}

}  // namespace

SaveResult finish_workbook(lxw_workbook* workbook, lxw_error first_error, AtomicFile& out,
                           const std::filesystem::path& file) {
    lxw_error closed = LXW_NO_ERROR;
    int error_number = 0;
    {
        QuietStderr quiet;
        errno = 0;
        closed = workbook_close(workbook);
        error_number = errno;
    }
    // Dropping `out` without commit() removes the temporary file; the old workbook stays.
    const lxw_error e = first_error != LXW_NO_ERROR ? first_error : closed;
    if (e != LXW_NO_ERROR) return SaveResult::failure(reason(e, error_number, file));
    return out.commit();
}

}  // namespace sendrilo
