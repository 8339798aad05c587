/*
 * Claims a data folder for one process through flock on a file in it, and leaves a note there
 * telling others who holds it. A try opens the file and asks for the lock without blocking, then
 * either writes the note and hands the descriptor to the returned lock object, or reads the
 * present holder's note. The waiting form repeats that try.
 */
#include "core/databank/data_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <thread>

#include "core/databank/file_write.h"
#include "core/model/local_time.h"

namespace sendrilo {

namespace {

std::string now_text() {
    return local_time_text(std::time(nullptr), "%Y-%m-%d %H:%M:%S");
}

// The holder's own note: "进程 <pid>（<program>），自 <time> 起".
std::string holder_of(int fd) {
    char buf[512];
    ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    // The note may be empty: a holder locks before it writes, and empties the file before closing.
    if (n <= 0) return "另一个程序";
    return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace

DataFolderLock::~DataFolderLock() {
    if (fd_ >= 0) {
        // Emptied so that the note does not outlive the holder; the file stays, since removing
        // it would let two later programs lock two different files of one name.
        if (::ftruncate(fd_, 0) != 0) {
        }
        ::close(fd_);
    }
}

DataFolderLock::Attempt DataFolderLock::try_lock(const std::filesystem::path& folder,
                                                 const std::string& program) {
    Attempt a;
    int fd = ::open((folder / kLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return a;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            a.busy = true;
            a.holder = holder_of(fd);
        }
        ::close(fd);
        return a;
    }
    std::string note = "进程 " + std::to_string(::getpid()) + "（" + program + "），自 " +
                       now_text() + " 起";
    // Emptied only once the lock is held; truncating at open would wipe a running holder's note.
    if (::ftruncate(fd, 0) == 0) write_all(fd, note.data(), note.size());
    a.lock.reset(new DataFolderLock(fd));
    return a;
}

DataFolderLock::Attempt DataFolderLock::lock_within(const std::filesystem::path& folder,
                                                    const std::string& program,
                                                    std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        Attempt a = try_lock(folder, program);
        // Checked after the try, so a zero wait still tries once; 120 ms gives tries at about 0,
        // 50, 100 and 150 ms.
        if (!a.busy || std::chrono::steady_clock::now() >= deadline) return a;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace sendrilo
