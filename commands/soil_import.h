#pragma once
// The work window's import command: a soil table chosen by the user is appended to the data bank.

#include "core/work_window.h"
#include "documents/soil_table.h"

namespace sendrilo {

// Appends and shows the last record; the counts tell the caller what happened.
ImportCounts renew_data(WorkWindow& w, const Json& records);
void 导入数据(WorkWindow& w, const ImportProgress& progress = {});

}  // namespace sendrilo
