#pragma once
// The backup and restore commands of the work window, the restore window and the command line,
// over the backup history of the data folder.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands/dialogs.h"
#include "core/databank/app_state.h"

namespace sendrilo {

// Menu "备份数据": adds a snapshot and says how many there are and the newest; an error box when
// it could not be written.
void back_up_data(AppState& state, Dialogs& dialogs);

// The notes of the snapshots kept before a restore and before an import.
inline constexpr const char* kBeforeRestore = "还原前的数据";
inline constexpr const char* kBeforeImport = "导入前的数据";

// One snapshot as the restore window lists it.
struct SnapshotChoice {
    std::string timestamp;
    // "12月15日 18:37:41（20 条记录）", "还原前的数据 12月15日 18:37:41（第2个）（20 条记录）"
    std::string label;
    std::optional<std::size_t> records;  // nothing when the snapshot cannot be read
    bool counted = true;                 // false: not known yet (see count_choice)
    bool checked = false;                // read whole (check_choice): `records` is its own
    // Read whole and found damaged or unreadable: listed and said, never offered.
    bool damaged() const { return counted && !records; }
};
// The history's snapshots, newest first, each read whole (checked).
std::vector<SnapshotChoice> restore_choices(const AppState& state);
// The same at once from the history's slot headers: a snapshot of an older history, whose
// header lacks its record count, comes uncounted, its label saying the count is being made.
std::vector<SnapshotChoice> restore_choices_from_headers(const AppState& state);
// Counts an uncounted choice by reading its snapshot in `history` (on any thread) and labels
// it; left uncounted when `stop` turned true.
void count_choice(const std::filesystem::path& history, SnapshotChoice& choice,
                  const std::atomic<bool>* stop = nullptr);
// Reads the choice's snapshot whole, its header's count aside: one that is damaged (a disk that
// lost part of it) is labelled so and never offered. Left as it was when `stop` turned true.
void check_choice(const std::filesystem::path& history, SnapshotChoice& choice,
                  const std::atomic<bool>* stop = nullptr);
// The same with its snapshot's records already read whole (history_read_each).
void checked_choice(SnapshotChoice& choice, std::optional<std::size_t> records);
// " （已损坏，不能还原）", the mark of a damaged snapshot in every list.
inline constexpr const char* kDamagedSnapshot = "（已损坏，不能还原）";

// Keeps the current data as a snapshot, puts the one under `timestamp` in its place and saves
// it. On any failure the data in memory and on disk stay as they were. `text` is the one line
// for the user: what was restored and how to undo it, or why nothing was.
struct RestoreOutcome {
    bool restored = false;
    std::string text;
};
RestoreOutcome restore_and_save(AppState& state, const std::string& timestamp);

// "确定": asks whether `choice` is to replace the current data, naming both, then
// restore_and_save and its message. True when the restored data is on disk.
bool restore_snapshot(AppState& state, Dialogs& dialogs, const SnapshotChoice& choice);

// Menu "清空备份": empties the history after a question. True when it was emptied, so the
// window clears its list.
bool empty_backups(AppState& state, Dialogs& dialogs);

}  // namespace sendrilo
