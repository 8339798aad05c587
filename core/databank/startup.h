#pragma once
// Start-up, the data folder, saving and the backup history.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/databank/app_state.h"
#include "core/databank/backup_history.h"  // SaveResult, the history file
#include "core/databank/file_write.h"      // write_file_atomic, read_file

namespace sendrilo {

struct StartupOptions {
    std::filesystem::path home;            // the user's home folder
    std::filesystem::path working_folder;  // the process's current folder at start-up
    // Where shipped files (seed data bank, icon, picture, help documents) are looked up when
    // they are not in the working folder, e.g. the installed share folder.
    std::vector<std::filesystem::path> asset_dirs;
    // The command line's --data-dir: this folder for this run only; no pointer file is read.
    std::optional<std::filesystem::path> data_dir;
    // Called once the data folder is known and before its data bank is read: where the data
    // folder is locked, so that what is loaded is what the last writer saved. May throw to stop.
    std::function<void(const std::filesystem::path& data_folder)> before_loading;
};

struct StartupReport {
    // Messages the user must see at this start (e.g. an unreadable data bank moved aside):
    // title, text.
    std::vector<std::pair<std::string, std::string>> warnings;
    // The data bank could not be read (now or at an earlier start, and nothing was saved since):
    // what is loaded is not the user's data.
    bool bank_unreadable = false;
};

// The default data folder: ~/OV_fold/SDR_dataBank. Does not create it.
std::filesystem::path app_folder(const std::filesystem::path& home,
                                 const std::string& app_abbr = "SDR");

// The record position file's text: 7 or [7]; anything else is 0.
long long record_index_from(const std::string& text);
// The files of a data folder that the program writes through the atomic writer.
const std::vector<std::string>& data_folder_files();

// Start-up into `state`: folders, the data bank (seeded when absent) and the record position.
StartupReport start_up(AppState& state, const StartupOptions& options);

// Where `make install` puts the shipped files (…/share/sendrilo).
std::filesystem::path installed_asset_dir();
// A shipped file: the working folder first, then the asset folders. Nothing when absent.
std::optional<std::filesystem::path> find_asset(const AppState& state, const std::string& name);

// Why saving is refused when the data bank was opened read-only and nothing more was said.
inline constexpr const char* kReadOnlyReason =
    "数据文件夹正由另一个程序使用，本程序以只读方式打开，不能保存。";
// The data bank when changed, a snapshot when the history has not seen the changes, then the
// record position. Atomic per file. When only the record position failed the data bank is saved:
// a success, its note saying what was not saved.
SaveResult save_bank(AppState& state);
// Its two halves, for a caller that tells them apart: the data bank with its snapshot, and the
// record position.
SaveResult save_data_bank(AppState& state);
SaveResult save_record_position(const AppState& state);
// The record position's file as save_record_position writes it, from plain values (for a save on
// another thread).
SaveResult write_record_position(const std::filesystem::path& file, long long index);
// The way out of a data folder that cannot be saved (read-only, full): the data bank and the
// record position are saved into `folder`, which is used from then on (held, and named in
// back_path.txt). Refused, changing nothing, for a folder that already holds a data bank or
// that another program holds. `note` says what the user must still do when the data were saved
// but the pointer could not be written.
SaveResult save_in_other_folder(AppState& state, const std::filesystem::path& folder,
                                std::string* note = nullptr);
// The changes not yet saved are given up: the data bank as its file holds it (as it is, no
// longer counted as changed, when there is no readable file).
void discard_unsaved(AppState& state);
// Appends one snapshot of the data bank to the rolling history (at most 61 kept). A bank
// unchanged since it was read from or written to its file has the file's bytes copied. `note`
// names what it keeps ("还原前的数据"), written into its key (backup_key()).
SaveResult add_backup(AppState& state, std::string_view note = {});
// How the file stands now; nothing when it cannot be looked at.
std::optional<FileStamp> file_stamp(const std::filesystem::path& file);
// A save on the way, without a snapshot: the data bank's bytes as they are now and the state
// they show, taken on the thread that edits the bank; the writing may run on another thread.
// Nothing when there is nothing to write (unchanged or read-only). Once written,
// `state.bank.saved(save.state)` records it, and `state.bank_file = file_stamp(save.path)`.
struct PendingSave {
    std::filesystem::path path;
    std::string bytes;
    std::uint64_t state = 0;
};
std::optional<PendingSave> prepare_autosave(const AppState& state);
// There is something to write (changed and not read-only).
bool autosave_due(const AppState& state);
// The same bytes taken a slice at a time, so that no slice holds up the thread that edits the
// bank for long: the records a given number per slice, the rest of the bank at once. Valid while
// the bank's state stays the one it started in; start afresh when it moved.
class BankBytes {
  public:
    // `reserve`: the room to take at once for the bytes.
    explicit BankBytes(const AppState& state, std::size_t reserve = 0);
    std::uint64_t state() const { return save_.state; }
    // Takes up to `records` more records; true once the bytes are complete.
    bool next(std::size_t records);
    PendingSave take() { return std::move(save_); }

  private:
    BankWriter writer_;
    PendingSave save_;
};
SaveResult write_autosave(const PendingSave& save);
// Writes `content` as the data bank file at `path`, made a piece at a time and never whole in
// memory, through the atomic writer. For a save on another thread, on a copy of the bank's
// content (its rows shared, not copied). Once written, as for write_autosave.
SaveResult write_data_bank(const std::filesystem::path& path, const BankContent& content);

// The history's timestamps, oldest first; empty when the file is missing or unreadable.
std::vector<std::string> backup_timestamps(const AppState& state);
// The snapshot under `timestamp` when it is a data bank; nothing otherwise, and then `why` (when
// given) says why.
std::optional<Json> backup_snapshot(const AppState& state, const std::string& timestamp,
                                    std::string* why = nullptr);
// Replaces the data bank with the snapshot under `timestamp`; false when there is none or it
// cannot be read, and then `why` (when given) says which.
bool restore_from_history(AppState& state, const std::string& timestamp, std::string* why = nullptr);
// Writes an empty history.
SaveResult clear_backups(AppState& state);
// The backup history file of the data folder in use.
std::filesystem::path history_path(const AppState& state);

}  // namespace sendrilo
