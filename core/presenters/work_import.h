#pragma once
// The work window's import command: a soil table chosen by the user is previewed, corrected and
// appended to the data bank, and a report says what was done.

#include <functional>

#include "commands/soil_table_import.h"
#include "core/presenters/work_context.h"

namespace sendrilo {

// Shows the plan before anything is stored and lets the user correct it; false when cancelled.
using ImportPreview = std::function<bool(ImportPlan& plan)>;

// Appends and shows the last record; the counts tell the caller what happened. `compared`:
// the keys the table gives (see soil_records_equal).
ImportCounts renew_data(WorkWindow& w, const Json& records, const RecordKeys* compared = nullptr);
// Without a preview the guessed (and remembered) mapping is used.
void import_records(WorkWindow& w, const ImportPreview& preview = {},
                    const ImportProgress& progress = {});

}  // namespace sendrilo
