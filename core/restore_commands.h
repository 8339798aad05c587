#pragma once
// The backup and restore commands of the work window and the restore window, over the backup
// history of the data folder.

#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/dialogs.h"

namespace sendrilo {

// Menu "备份数据": adds a snapshot and says so; an error box when it could not be written.
void work_备份数据(AppState& state, Dialogs& dialogs);

// The restore window's list: the history's timestamps, oldest first, and the one preselected
// (the oldest; empty when there is none).
struct RestoreChoices {
    std::vector<std::string> timestamps;
    std::string preselected;
};
RestoreChoices restore_choices(const AppState& state);

// "确定": restores the snapshot under `timestamp`. A timestamp that the history lacks restores
// nothing and says so. True when the data bank was replaced.
bool restore_snapshot(AppState& state, Dialogs& dialogs, const std::string& timestamp);

// Menu "清空备份": empties the history after a question. True when it was emptied, so the
// window clears its list.
bool empty_backups(AppState& state, Dialogs& dialogs);

}  // namespace sendrilo
