#pragma once
// A tiny file system of its own (tmpfs) for tests of a full or read-only disk. Mounting needs
// the right to mount; without it the tests that need one are skipped.

#include <stdlib.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace sendrilo::testing {

class SmallDisk {
  public:
    explicit SmallDisk(std::size_t bytes) {
        std::string pattern = (std::filesystem::temp_directory_path() / "sendrilo-disk-XXXXXX");
        if (!::mkdtemp(pattern.data())) return;
        path_ = pattern;
        mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0,
                           ("size=" + std::to_string(bytes)).c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
        if (!path_.empty()) ::rmdir(path_.c_str());
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return path_ / name;
    }

    std::size_t free_bytes() const {
        struct statvfs fs {};
        ::statvfs(path_.c_str(), &fs);
        return static_cast<std::size_t>(fs.f_bavail) * fs.f_frsize;
    }
    // Takes all but `left` bytes of the free room with a file of its own.
    void fill_leaving(std::size_t left) {
        const std::size_t free = free_bytes();
        if (free <= left) return;
        std::ofstream(path_ / ("filler-" + std::to_string(++fillers_)), std::ios::binary)
            << std::string(free - left, 'f');
    }
    // Everything on it from now on can only be read.
    bool make_read_only() {
        return ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

  private:
    std::filesystem::path path_;
    bool mounted_ = false;
    int fillers_ = 0;
};

}  // namespace sendrilo::testing
