#pragma once
// The formula for many plots at once: every record that the seven location texts match, with
// the settings row and fertiliser panel as they stand, written into one folder.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/work_window.h"

namespace sendrilo {

struct BatchPlot {
    std::size_t index = 0;  // position in "土壤养分"
    std::string 地点;       // the seven location values joined
    bool written = false;
    std::string reason;  // why no document was written
};

struct BatchSummary {
    std::vector<BatchPlot> plots;  // in data bank order, up to where it stopped
    std::size_t matched = 0;       // records the location texts matched
    std::size_t written = 0;
    bool cancelled = false;
};

// Called before each plot with the plots done and the total; false cancels.
using BatchProgress = std::function<bool(std::size_t done, std::size_t total)>;
// Writes one document without asking anything: "" when written, else the reason.
using BatchWriter = std::function<std::string(const FormulaDocument& document)>;

// Called after each plot, with its document when the formula was made (valid during the call
// only): what a summary of the batch is gathered from.
using BatchPlotDone = std::function<void(const BatchPlot& plot, const FormulaDocument* document)>;

// Runs the formula of kind `button_index` (0 precise, 1 quick) for every record matched by
// `where` (texts of 省 … 地块; an empty text matches all) on a copy of `w`'s form, handing each
// document to `write`. The window's own form, messages and current record stay untouched.
BatchSummary 批量配方(WorkWindow& w, int button_index, const std::vector<std::string>& where,
                      const BatchWriter& write, const BatchProgress& progress = {},
                      const BatchPlotDone& done = {});

// The seven location texts of the form.
std::vector<std::string> form_locations(const WorkForm& form);

// The end summary for the user.
std::string batch_summary_text(const BatchSummary& summary);

}  // namespace sendrilo
