#pragma once
// The work window's "省钱配方": the default and the cheapest choice of one plot side by side, per
// fertiliser type, with the totals and the saving; and "采用", which puts the cheapest choice into
// the panel and writes its document as the formula buttons do.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/formula/cheapest_formula.h"
#include "core/formula/fertilizer_cost.h"
#include "core/presenters/work_context.h"

namespace sendrilo {

// One fertiliser type as both formulas plan it; a side without the row names nothing.
struct CheapestRow {
    std::string type;  // "氮肥", "复合肥", …
    std::string default_name, cheapest_name;
    // Per mu, in kg or litres, as the formula's rows give them.
    std::optional<double> default_amount, cheapest_amount;
    // Yuan per mu; nothing for a side without the row or without a price.
    std::optional<double> default_cost, cheapest_cost;
    bool changed = false;  // the two sides differ in fertiliser or amount
};

struct CheapestComparison {
    std::vector<CheapestRow> rows;
    std::string unit;  // "公斤" or "升"
    // Yuan per mu of the priced rows; nothing for a side whose formula stops.
    std::optional<double> default_total, cheapest_total;
    // "每亩节省 X 元，每公顷节省 Y 元", or what stands in its place.
    std::string saving;
    std::string unpriced;  // unpriced_slots_text, "" when none
    std::string missing;   // soil values counted as 0, "" when none
    // Why there is nothing to adopt; "" when the cheapest choice can be adopted.
    std::string message;
    CheapestFormula result;
};

// The table as shown: a header row, a row per fertiliser type, then "合计". Amounts to 0.01,
// yuan to the fen; "未计价" for a fertiliser without a price, "" for a side without the row.
std::vector<std::vector<std::string>> comparison_cells(const CheapestComparison& comparison);

using PriceOf = std::function<std::optional<double>(const std::string& name)>;

// The side-by-side rows and totals of two formulas' rows at the given prices (organic manure,
// the farm's own, is left out). Either side may be absent: its formula stopped.
CheapestComparison compare_rows(const std::vector<FormulaAmount>* given,
                                const std::vector<FormulaAmount>* cheapest, const PriceOf& price);

// The comparison for a plot and a request: the search, both formulas, the texts.
CheapestComparison cheapest_comparison(const SoilRecord& record, const FormulaRequest& request,
                                       const BankContent& bank, const std::array<bool, 13>& fixed);

// The comparison for the plot the window shows and a kind: the panel as it is, the slots that
// still show a fertiliser picked by hand keep it. Leaves the critical-value view first.
CheapestComparison compare_cheapest(WorkWindow& w, FormulaKind kind);
// "采用": the cheapest choice into the panel as hand picks, then the formula and its document,
// as the formula buttons write it, its cost line naming the choice.
void adopt_cheapest(WorkWindow& w, const CheapestComparison& comparison);

}  // namespace sendrilo
