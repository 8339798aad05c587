#pragma once
// Process-wide state of one run: the data bank and the few values every window
// shares. One instance lives for the whole run; tests make their own.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/databank/data_bank.h"
#include "core/databank/data_lock.h"
#include "core/databank/version.h"

namespace sendrilo {

// A file as it stood when this run last read or wrote it: any write since moves its change time.
struct FileStamp {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t changed_ns = 0, modified_ns = 0;
    bool operator==(const FileStamp&) const = default;
};

struct AppState {
    std::string current_crop = "花生";
    std::string current_fertilizer_form = "固态肥";
    std::vector<std::string> 位置 = location_levels();
    std::string app_name = "花生Sendrilo";
    std::string version_number = "V" SENDRILO_VERSION;
    std::string app_abbr = "SDR";

    std::filesystem::path home;            // the user's home folder (Desktop lies below it)
    std::filesystem::path working_folder;  // the process's current folder at start-up
    std::vector<std::filesystem::path>
        asset_dirs;  // installed shipped files, after the working folder
    std::filesystem::path back_path_default;
    std::filesystem::path back_path;
    std::vector<std::string> para_name = soil_record_keys();
    std::filesystem::path bank_path;
    std::filesystem::path seed_path;
    std::filesystem::path record_path;

    DataBank bank;
    // The data bank file as the bank was last read from or written to it; nothing when the
    // bank came from elsewhere (the seed, a failed read).
    std::optional<FileStamp> bank_file;
    // The data folder's lock while this run holds it; it moves with the data folder.
    std::unique_ptr<DataFolderLock> lock;
    // Another program holds the data folder: nothing is written to it in this run.
    bool read_only = false;
    // Why saving is refused, when it is not that another program holds the folder.
    std::string read_only_reason;
    std::string window_state = "normal";
    // Index of the current record in "土壤养分"; written to disk as a one-element array.
    long long current_record_index = 0;
};

// The record sequence "土壤养分", or nothing when the data bank lacks it or it is no sequence.
inline const RecordTable* soil_records(const AppState& state) { return state.bank.records(); }
// The current crop's threshold set, or nothing when the data bank holds none for it.
inline const Json* crop_thresholds(const AppState& state) {
    return state.bank.thresholds(state.current_crop);
}

}  // namespace sendrilo
