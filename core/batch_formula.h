#pragma once
// The formula for many plots at once, one rule for the work window's "批量配方" and the command
// line: each plot as showing its record leaves the form (its own default fertilisers for its
// own pH), the settings row as it stands, then the same picks for every plot, then the formula
// button.

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/work_window.h"

namespace sendrilo {

// One change that every plot's form gets after its record is shown, in order.
struct FormStep {
    enum Kind {
        Write,  // the text is written as it is
        Pick,   // the text is written and the field's pick handler runs, as a choice from its list
        Hand,   // the text is written as a choice made by hand, without the handler
    };
    Kind kind = Write;
    std::string field;
    std::string text;
};

// The handler a choice from the field's list runs (the panel's slots, 肥料形态, 养分含量), or
// nothing.
using PickHandler = std::function<void(WorkWindow&)>;
PickHandler pick_handler(std::string_view field);

// The work window's picks that a batch keeps for every plot: each panel field that still shows
// what the user picked there by hand. A nutrient fertiliser is picked again (its content text
// comes from the catalogue as with any pick); the 特种肥料 keep the text the
// toggling left and its content text.
std::vector<FormStep> hand_pick_steps(const WorkWindow& w);

struct BatchPlot {
    std::size_t index = 0;  // position in "土壤养分"
    std::string 地点;       // the seven location values joined
    bool written = false;
    std::string title;   // of the message that stopped the formula, "" when it was the writing
    std::string reason;  // why no document was written
};

struct BatchSummary {
    std::vector<BatchPlot> plots;  // in the order asked for, up to where it stopped
    std::size_t matched = 0;       // plots asked for
    std::size_t written = 0;
    bool cancelled = false;
};

// Called before each plot with the plots done and the total; false cancels.
using BatchProgress = std::function<bool(std::size_t done, std::size_t total)>;
// Hands on one plot's outcome: its document, or none when the formula stopped (the plot then
// holds the message). Returns "" when done, else why the document was not written.
using BatchOutput =
    std::function<std::string(const BatchPlot& plot, const FormulaDocument* document)>;

// For each record position: a copy of `start` with that record shown, `steps`, then the formula
// button of kind `button_index` (0 精准配方, 1 快捷配方). Messages the formula would show become
// the plot's reason; a plot with soil values missing stops with "缺少化验值：…" unless
// `count_missing_as_zero`. Each plot starts with the hand-pick flag and the 特种肥料 as
// they were at the start; these and the current record are as they were when it returns.
BatchSummary 批量配方(AppState& state, const WorkForm& start, int button_index,
                      const std::vector<std::size_t>& positions,
                      const std::vector<FormStep>& steps, const BatchOutput& output,
                      const BatchProgress& progress = {}, bool count_missing_as_zero = false);
// How many of the plots 批量配方 would find with soil values missing, so that the user can be
// asked once for all of them.
std::size_t plots_missing_soil_values(AppState& state, const WorkForm& start, int button_index,
                                      const std::vector<std::size_t>& positions,
                                      const std::vector<FormStep>& steps);

// The window's batch asks once for all its plots: true when the plots with soil values missing
// count them as 0, false when they are skipped (and when none is missing: no question).
bool batch_counts_missing_as_zero(WorkWindow& w, int button_index,
                                  const std::vector<std::size_t>& positions);

// A document file name not used yet in this batch: `name` itself, else the record number
// (`index` + 1) added before ".docx".
std::string batch_file_name(std::set<std::string>& used, const std::string& name,
                            std::size_t index);

// The seven location texts of the form.
std::vector<std::string> form_locations(const WorkForm& form);

// The end summary for the user.
std::string batch_summary_text(const BatchSummary& summary);

}  // namespace sendrilo
