#pragma once
// The formula for many plots at once, one rule for the work window's "批量配方" and the command
// line: each plot's record with a request (the settings row, the plot's own default
// fertilisers for its pH, then the same picks for every plot), then the formula.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/formula/formula_request.h"
#include "core/model/bank_content.h"

namespace sendrilo {

// A plot's request, built from its record; it may change the record (a value set for every
// plot). It throws what the plot's run should report.
using PlotRequest = std::function<FormulaRequest(SoilRecord& record)>;

// The request rule of a batch: `settings` (its settings row, its hand-pick flag) with the plot's
// own default fertilisers for its soil (a slot that does not follow the pH keeping what `keep`
// holds there, when given), then `then` for what every plot takes alike (picks, options). Where
// nothing changes the data bank during the batch, the default choice, which depends on a plot
// only through its pH and whether it avoids chloride, is made once for each of those. To be
// called by one thread at a time.
enum class BankDuringBatch { MayChange, Unchanged };
using SamePerPlot = std::function<void(SoilRecord& record, FormulaRequest& request)>;
PlotRequest plot_requests(const BankContent& bank, BankDuringBatch during, FormulaRequest settings,
                          std::optional<FertilizerChoice> keep = std::nullopt,
                          SamePerPlot then = {});

struct BatchPlot {
    std::size_t index = 0;  // position in "土壤养分"
    std::string 地点;       // the seven location values joined
    bool written = false;
    std::string title;   // of the message that stopped the formula, "" when it was the writing
    std::string reason;  // why no document was written
};

struct BatchSummary {
    std::vector<BatchPlot> plots;  // in the order asked for, up to where it stopped
    std::size_t matched = 0;       // plots asked for that hold a soil test
    std::size_t households = 0;    // asked for without any test: no formula
    std::size_t written = 0;
    bool cancelled = false;
};

// Called before each plot with the plots done and the total; false cancels.
using BatchProgress = std::function<bool(std::size_t done, std::size_t total)>;
// Hands on one plot's outcome: its document, or none when the formula stopped (the plot then
// holds the message). Returns "" when done, else why the document was not written.
using BatchOutput =
    std::function<std::string(const BatchPlot& plot, const FormulaDocument* document)>;

// For each record position holding a soil test (households without one are only counted): the
// plot's record and request, then the formula. Messages the
// formula would show become the plot's reason; a plot with soil values missing stops with
// "缺少化验值：…" unless `count_missing_as_zero`.
BatchSummary 批量配方(const BankContent& bank, const std::vector<std::size_t>& positions,
                      const PlotRequest& request_for, const BatchOutput& output,
                      const BatchProgress& progress = {}, bool count_missing_as_zero = false);
// How many of the plots 批量配方 would find with soil values missing, so that the user can be
// asked once for all of them.
std::size_t plots_missing_soil_values(const BankContent& bank,
                                      const std::vector<std::size_t>& positions,
                                      const PlotRequest& request_for);

// A document file name not used yet in this batch: `name` itself, else the record number
// (`index` + 1) added before ".docx".
std::string batch_file_name(std::set<std::string>& used, const std::string& name,
                            std::size_t index);

// The end summary for the user.
std::string batch_summary_text(const BatchSummary& summary);

}  // namespace sendrilo
