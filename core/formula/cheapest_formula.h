#pragma once
// The cheapest choice of fertilisers for one plot and kind: among every choice the panel's lists
// offer for the plot, the one whose formula costs least at the catalogue's prices.

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/formula/batch_formula.h"
#include "core/formula/formula_document.h"
#include "core/formula/formula_request.h"

namespace sendrilo {

struct CheapestFormula {
    // The request to run: the cheapest choice as hand picks, or the given request unchanged
    // when nothing is cheaper than its formula.
    FormulaRequest request;
    bool changed = false;  // some slot holds another fertiliser than the given request
    // Yuan per hectare of the priced rows: of the given request's formula (none when it
    // stops) and of the chosen one (none when no choice gives a formula).
    std::optional<double> 默认元每公顷;
    std::optional<double> 元每公顷;
    // Slots searched that offer no priced fertiliser, by combo name; they keep their choice.
    std::vector<std::string> 无已计价;
    std::size_t runs = 0;  // formulas and slot steps computed, for the bench
};

// Searches the nutrient slots of `request` (the 特种肥料 and the slots marked in `fixed` keep
// their fertiliser; the quick kind's nitrogen, phosphorus and potassium slots hold its
// compound). Only priced fertilisers are candidates; a choice whose formula stops is none;
// ties keep the given request, then the lists' order. Organic manure costs nothing.
// What the search reads of the catalogue and the prices, kept across the plots of a batch (the
// catalogue and the prices do not change during one).
class CheapestCache {
  public:
    CheapestCache();
    ~CheapestCache();
    class Options;
    std::unique_ptr<Options> options;
};
// `cache` keeps what is read of the catalogue and the prices across the plots of a batch.
CheapestFormula 最低成本配方(const SoilRecord& record, const FormulaRequest& request,
                             const BankContent& bank, const std::array<bool, 13>& fixed = {},
                             CheapestCache* cache = nullptr);

// Yuan per mu the chosen formula saves on the given one; nothing when either has no formula.
std::optional<double> saving_per_mu(const CheapestFormula& result);
// {"默认成本元每亩": .., "节省元每亩": .., "选择": {"氮肥": "尿素", …}}: yuan to the fen (null
// without a formula), the fertiliser of each nutrient slot the choice holds.
Json cheapest_json(const CheapestFormula& result);

// The document of the chosen formula, its cost line saying it is the cheapest choice.
FormulaDocument cheapest_document(FormulaDocument document, const CheapestFormula& result);

// "无已计价的可选肥料：硼肥、钼肥", or "" when every searched slot had a priced candidate.
std::string unpriced_slots_text(const CheapestFormula& result);

// The priced rows' cost per hectare of a plan; organic manure is free.
double priced_cost(const BankContent& bank, const std::string& content_type,
                   const FormulaPlan& plan);

}  // namespace sendrilo
