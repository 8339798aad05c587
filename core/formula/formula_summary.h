#pragma once
// The village summary of a batch of formulas: one row per plot and one per fertiliser used,
// gathered plot by plot while the batch runs and written as a workbook by documents/.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/formula/fertilizer_cost.h"
#include "core/formula/formula_document.h"
#include "core/formula/fertilizer_price.h"
#include "core/model/json_file.h"
#include "core/model/record_table.h"

namespace sendrilo {

struct BatchPlot;

inline constexpr const char* kSummaryFileName = "配方汇总.xlsx";

// One fertiliser type of the formula table that some plot of the batch uses.
struct SummaryColumn {
    std::string type;   // "氮肥", …
    std::string unit;   // "㎏/亩" or "L/亩"
    bool named = true;  // organic manure has an amount but no fertiliser name
};

struct SummaryAmount {
    std::string name;
    double per_mu = 0;  // as the document shows it, to three decimals
};

struct SummaryPlot {
    long long record = 0;        // 1-based
    std::vector<Json> location;  // the seven location values as stored
    Json 目标产量;               // kg per mu; null when the field did not read
    Json pH, 有机质;             // numbers where they read as numbers, else the stored text
    std::vector<std::optional<SummaryAmount>> amounts;  // one per column
    std::optional<double> cost_per_mu;                  // yuan to the fen; none when unpriced
    // The fertilisers the cost leaves out for want of a price (a partial cost, or none).
    std::vector<std::string> unpriced;
    // A batch of cheapest choices: the default choice's cost and what the cheapest saves on it,
    // yuan per mu to the fen; none when either formula has no cost.
    std::optional<double> default_cost_per_mu, saving_per_mu;
    std::string reason;                                 // why no formula; "" when there is one
    std::optional<PlotBlend> blend;  // the county blend saved for it, when a design holds it
};

struct SummaryUse {
    std::string name;
    std::string unit;  // "㎏/亩" or "L/亩"
    std::size_t plots = 0;
    double min = 0, mean = 0, max = 0;  // per mu
    std::optional<double> price;        // yuan per kg or per litre
    std::optional<double> mean_cost;    // this fertiliser's yuan per mu, over its plots
};

// The prices a batch chose each plot's cheapest fertilisers by, and their day.
struct SummaryPrices {
    std::string day;               // "2026年12月16日"
    std::vector<PriceRow> prices;  // the priced fertilisers, in catalogue order
};

struct FormulaSummary {
    std::vector<SummaryColumn> columns;
    std::vector<SummaryPlot> plots;  // in data bank order
    std::vector<SummaryUse> uses;    // in the table's order of first use
    std::optional<SummaryPrices> cheapest;  // set when the batch chose the cheapest fertilisers
    bool unpriced = false;  // some plot's cost leaves out an unpriced fertiliser
    bool blends = false, topdress = false;  // some plot has a saved blend, some a top-dressing
};

// Collects the plots of one batch. Prices are looked up in the catalogue of each amount's unit:
// litres in "克/升", kilograms in "百分比(%)".
class FormulaSummaryBuilder {
  public:
    explicit FormulaSummaryBuilder(const BankContent& bank);
    // A plot with its formula's rows.
    void add(std::size_t index, const Json& record, std::optional<double> target_yield,
             const std::vector<FormulaAmount>& rows, const std::optional<FormulaCost>& cost,
             const std::optional<PlotBlend>& blend = std::nullopt);
    // A plot whose formula stopped.
    void add_stopped(std::size_t index, const Json& record, std::optional<double> target_yield,
                     const std::string& reason);
    // The batch chose each plot's cheapest fertilisers at the prices of `day`.
    void cheapest_at(std::string day) { cheapest_day_ = std::move(day); }
    // Once, at the end: the plots move into the summary.
    FormulaSummary finish();

  private:
    struct Plot {
        SummaryPlot shown;  // amounts still empty
        std::vector<FormulaAmount> rows;
    };
    SummaryPlot start(std::size_t index, const Json& record,
                      std::optional<double> target_yield) const;

    const BankContent& bank_;
    std::vector<Plot> plots_;
    std::optional<std::string> cheapest_day_;
};

// One plot of a batch as the batch hands it on: with its document, or stopped, when the target
// yield is the one the batch started with. Both front ends gather their summary through this.
void add_batch_plot(FormulaSummaryBuilder& summary, const RecordTable& records, const BatchPlot& plot,
                    const FormulaDocument* document, std::optional<double> start_yield);

}  // namespace sendrilo
