#pragma once
// What a formula's fertilisers cost, from the amounts per hectare and the catalogue's prices.

#include <optional>
#include <string>
#include <vector>

#include "core/model/json_file.h"

namespace sendrilo {

// The plan and its amounts need no data bank: only the prices read one.
struct BankContent;

// One row of a formula as the cost and the summary see it.
struct FormulaAmount {
    std::string type;        // the table's label: "有机肥", "复合肥", "氮肥", …
    std::string name;        // the fertiliser; "" where the row names none
    double per_hectare = 0;  // kg, or litres when `litres`
    bool litres = false;
    bool organic = false;  // organic manure is the farm's own and costs nothing
};

struct FormulaCost {
    double 元每公顷 = 0;  // of the priced rows
    double 元每亩 = 0;
    std::vector<std::string> 未计价;  // fertilisers without a price, each once, in row order
    // False when no fertiliser of the formula has a price although the data bank has prices:
    // the cost is unknown, not 0.
    bool 已计价 = true;
    // Set when the fertilisers are the cheapest choice: what that saves on the default one.
    std::optional<double> 节省元每亩{};
};

inline constexpr double kMuPerHectare = 15.0;

struct FormulaPlan;
// The rows of a plan.
std::vector<FormulaAmount> formula_amounts(const FormulaPlan& plan);

// Nothing when the data bank has no price at all, or the rows no fertiliser: then the formula
// shows no cost. `content_type` is the catalogue of the formula's form.
std::optional<FormulaCost> formula_cost(const BankContent& bank, const std::string& content_type,
                                        const std::vector<FormulaAmount>& rows);

// {"元每亩": .., "元每公顷": .., "未计价": [..]}, in yuan to the fen (null when unknown); null
// without a cost.
Json cost_json(const std::optional<FormulaCost>& cost);
// "肥料成本：约 X 元/亩（Y 元/公顷）" in whole yuan; when some are unpriced
// "已计价肥料成本：约 X 元/亩（未计价：A、B）"; "肥料成本：未知（未计价：A）" when nothing of the
// formula is priced. For the cheapest choice the brackets say so
// and what it saves per mu, to the fen.
std::string cost_paragraph(const FormulaCost& cost);
// Whether any fertiliser of the data bank has a price: without one, nothing shows a cost.
bool bank_has_prices(const BankContent& bank);
// Yuan to the fen, as the JSON lines and the summary give them.
double yuan(double value);

}  // namespace sendrilo
