#pragma once
// The export of all plots as the workbook 耕地参数表.xlsx, from the work window or without one.

#include <filesystem>

#include "commands/dialogs.h"
#include "commands/soil_records.h"
#include "core/databank/app_state.h"

namespace sendrilo {

// `positions`: only these records (the rows chosen in 地块一览); all when null.
void export_records(AppState& state, Dialogs& dialogs, const ExportProgress& progress = {},
                    const std::vector<std::size_t>* positions = nullptr);
// The export without dialogs: converts, saves the data bank, writes folder/耕地参数表.xlsx. A data
// bank that cannot be saved (a read-only data folder) does not stop the export, which writes
// elsewhere; `note` then says that it was not saved and why.
SaveResult export_soil_table(AppState& state, const std::filesystem::path& folder,
                             std::string* note = nullptr);

}  // namespace sendrilo
