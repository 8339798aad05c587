#pragma once
// 配方表.xlsx, for the fertiliser maker and the office: the sheets 配方 (per grade), 地块 (per
// plot) and 原料配方 (each grade's least-cost recipe per tonne at the prices of the day).

#include <filesystem>
#include <string>
#include <vector>

#include "core/databank/file_write.h"
#include "core/formula/blend_recipe.h"
#include "core/formula/blend_report.h"

namespace sendrilo {

struct BlendWorkbookInput {
    const BlendReport& report;
    const BlendPlots& plots;
    std::vector<BlendRecipe> recipes;  // one per grade of the design
};

std::vector<std::string> blend_grade_header();
std::vector<std::string> blend_plot_header();

// Writes the workbook through the atomic writer; else why (in Chinese).
SaveResult write_blend_workbook(const std::filesystem::path& file, const BlendWorkbookInput& in);

}  // namespace sendrilo
