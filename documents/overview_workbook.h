#pragma once
// The soil overview as a workbook: the table, and native spreadsheet charts (the shares below
// the critical values, one histogram per soil value) that an office without the program can open.

#include <filesystem>
#include <string>
#include <vector>

#include "core/databank/file_write.h"
#include "core/formula/soil_overview.h"

namespace sendrilo {

// `title` heads the first sheet, e.g. "土壤概况：东山村（16 个地块）".
SaveResult write_overview_workbook(const std::vector<SoilValueOverview>& overview,
                                   const std::string& title, const std::filesystem::path& file);

// The table's column heads, shared by the workbook, the command line and the window.
const std::vector<std::string>& overview_columns();
// One row of the table as texts, in the order of `overview_columns`.
std::vector<std::string> overview_row(const SoilValueOverview& v);

}  // namespace sendrilo
