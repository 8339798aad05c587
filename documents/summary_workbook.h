#pragma once
// The village summary as a workbook: the sheets "配方汇总" (one row per plot) and "肥料用量"
// (one row per fertiliser), headers bold and frozen, numbers as numbers; for a batch of cheapest
// choices also "单价", the prices it chose by.

#include <filesystem>
#include <string>
#include <vector>

#include "core/databank/file_write.h"
#include "core/formula/formula_summary.h"

namespace sendrilo {

// The header rows, as written.
std::vector<std::string> summary_plot_header(const FormulaSummary& summary);
std::vector<std::string> summary_use_header();
std::vector<std::string> summary_price_header();
// The line above the plots' header when each plot has its cheapest choice; "" otherwise.
std::string summary_cheapest_note(const FormulaSummary& summary);

// Writes the workbook through the atomic writer: `file` is replaced only by a complete one.
SaveResult write_summary_workbook(const FormulaSummary& summary, const std::filesystem::path& file);

}  // namespace sendrilo
