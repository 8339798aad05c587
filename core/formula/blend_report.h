#pragma once
// The compound blends as the window and the command line show them: the chosen
// plots' needs from their formula requests, the design, and what it comes to per grade and
// against the single national grade.

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/formula/batch_formula.h"
#include "core/formula/blend_recipe.h"
#include "core/formula/blends.h"
#include "core/model/bank_content.h"

namespace sendrilo {

struct BlendPlots {
    std::vector<PlotNeed> plots;                  // the plots counted
    std::vector<std::array<std::string, 7>> 地点; // theirs, in the same order
    std::size_t without_area = 0;                 // counted as 1 亩
    // Plots left out, with why (the formula stopped, a value of N, P or K missing).
    std::vector<std::pair<std::size_t, std::string>> left_out;
    bool cancelled = false;
};

// Each chosen record's need from its own request (the plot's default choice for its pH).
// `progress` (done, total) false cancels.
BlendPlots blend_plot_needs(const BankContent& bank, const std::vector<std::size_t>& positions,
                            const PlotRequest& request_for,
                            const std::function<bool(std::size_t, std::size_t)>& progress = {});

struct GradeSummary {
    BlendGrade grade;
    std::size_t plots = 0;
    double area = 0;       // 亩
    double tonnes = 0;     // Σ rate × area / 1000
    double topdress_tonnes = 0;
    double mean_rate = 0;  // area-weighted, kg per mu
    double need = 0, excess = 0;  // kg
    std::vector<std::string> villages;  // 乡村 it serves, in first-met order
};

struct BlendReport {
    BlendResult result;
    BlendResult national;  // the same plots on 13-15-17 (with the same top-dressing)
    std::vector<GradeSummary> grades;
};

BlendReport blend_report(const BlendResult& result, const BlendPlots& plots);

// The lines a person reads: per grade, the excess against the national grade, the plots counted
// as 1 亩, the plots left out and those no grade meets.
std::string blend_report_text(const BlendReport& report, const BlendPlots& plots);

// A top-dressing typed by the user: a fertiliser of the percent catalogue (尿素) or a grade
// "20-0-15"; nothing, with why, when neither reads or it carries no N, P₂O₅ or K₂O.
std::optional<TopDressing> topdress_of(const BankContent& bank, const std::string& text,
                                       std::string* why);

// "25-45": whole percent, low <= high, within 4..100; nothing when it does not read.
std::optional<std::pair<int, int>> read_total_limits(const std::string& text);

// Checks the settings: k 1 to 8, at most k fixed grades, limits; "" when they hold.
std::string blend_settings_error(const BlendSettings& settings);

// Today's date as the designs are saved under ("2027-01-03").
std::string blend_date_today();

}  // namespace sendrilo
