#pragma once
// Start-up, the data folder, saving and the backup history.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/app_state.h"

namespace sendrilo {

struct StartupOptions {
    std::filesystem::path home;            // the user's home folder
    std::filesystem::path working_folder;  // the process's current folder at start-up
    // Where shipped files (seed data bank, icon, picture, help documents) are looked up when
    // they are not in the working folder, e.g. the installed share folder.
    std::vector<std::filesystem::path> asset_dirs;
    // The command line's --data-dir: this folder for this run only; no pointer file is read.
    std::optional<std::filesystem::path> data_dir;
};

struct StartupReport {
    // Messages the user must see once (e.g. an unreadable data bank moved aside): title, text.
    std::vector<std::pair<std::string, std::string>> warnings;
};

// The default data folder: ~/OV_fold/SDR_dataBank. Does not create it.
std::filesystem::path 程序文件夹(const std::filesystem::path& home,
                                 const std::string& app_abbr = "SDR");

// Runs start-up steps 1-8 into `state`.
StartupReport 启动(AppState& state, const StartupOptions& options);

// A shipped file: the working folder first, then the asset folders. Nothing when absent.
std::optional<std::filesystem::path> find_asset(const AppState& state, const std::string& name);

// Outcome of a write: empty reason means success.
struct SaveResult {
    bool ok = true;
    std::string reason;  // in Chinese, for the error box
    explicit operator bool() const { return ok; }
};

// Backup (when dirty) and data bank, then the record position. Atomic per file.
SaveResult 保存数据库(AppState& state);
// Appends one snapshot of the data bank to the rolling history (at most 61 kept).
SaveResult 备份数据(AppState& state);

// The history's timestamps, oldest first; empty when the file is missing or unreadable.
std::vector<std::string> backup_timestamps(const AppState& state);
// Replaces the data bank with the snapshot under `timestamp`; false when there is none.
bool 数据还原(AppState& state, const std::string& timestamp);
// Writes an empty history.
SaveResult 清空备份(AppState& state);

// Writes `bytes` to `path` through a temporary file in the same folder, synced, then renamed.
SaveResult write_file_atomic(const std::filesystem::path& path, const std::string& bytes);
// Whole file as bytes; nothing when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

}  // namespace sendrilo
