#include "core/formula/cheapest_formula.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "core/formula/base_formulas.h"
#include "core/formula/fertilizer_cost.h"
#include "core/formula/fertilizer_price.h"
#include "core/model/fertilizer_content.h"
#include "core/model/nutrient_text.h"

// How the search stays exact without trying every combination:
// - The sulphur and trace-element slots take nothing from one another and give nothing to the
//   calcium, nitrogen, phosphorus, potassium and magnesium rows: each one's row is the need left
//   after those five, divided by its own content. So each of them costs least with the smallest
//   price per unit of its nutrient, whatever the five hold, and is settled first.
// - The five remaining slots are searched depth first in the order the formula plans them (Ca,
//   N, P, K, Mg). A row of the formula depends only on slots planned before it, so once a prefix
//   is fixed its rows are final; their cost bounds every completion from below and prunes it.

namespace sendrilo {

namespace {

constexpr double kEpsilon = 1e-9;


struct Candidate {
    std::string name, text;
};

class Search {
  public:
    Search(const SoilRecord& record, const FormulaRequest& request, const DataBank& bank)
        : bank_(bank),
          type_(content_type_of(request.肥料形态)),
          catalogue_(catalogue_or_empty(bank, type_)),
          request_(request),
          inputs_(formula_inputs(record, request, bank)) {}

    std::optional<double> price(const std::string& name) {
        auto it = prices_.find(name);
        if (it == prices_.end()) it = prices_.emplace(name, fertilizer_price(bank_, type_, name)).first;
        return it->second;
    }

    // A plan's row as the search reads it.
    struct Row {
        std::string type, name;
        double per_hectare = 0;
    };
    // The cost of a choice's priced rows, or nothing when its formula stops; `rows_out` gets its
    // rows. The bounds probe choices the search reaches again: each is computed once.
    std::optional<double> cost(const FormulaRequest& r, std::vector<Row>* rows_out = nullptr) {
        std::string key(r.人工选择 ? "1" : "0");
        for (const PanelEntry& entry : r.choice.panel) {
            key += entry.肥料;
            key += '\x1f';
            key += entry.养分;
            key += '\x1e';
        }
        auto known = runs_.find(key);
        if (known == runs_.end()) known = runs_.emplace(std::move(key), run(r)).first;
        if (rows_out) *rows_out = known->second.rows;
        return known->second.cost;
    }

    struct Run {
        std::optional<double> cost;
        std::vector<Row> rows;
    };
    Run run(const FormulaRequest& r) {
        ++runs;
        // Every choice searched differs from the given request only in the fertilisers and
        // their content texts and the hand-pick flag: the rest of the inputs is read once.
        for (std::size_t s = 0; s < inputs_.panel.size(); ++s) {
            const PanelEntry& entry = r.choice.panel[s];
            inputs_.panel[s].肥料 = entry.肥料;
            inputs_.panel[s].养分 = entry.养分;
            if (inputs_.panel[s].choices != entry.choices) inputs_.panel[s].choices = entry.choices;
        }
        inputs_.人工选择 = r.人工选择;
        const FormulaPlan plan = 计算施肥配方(inputs_, catalogue_);
        Run out;
        if (plan.stop) return out;
        double total = 0;
        for (const FormulaAmount& row : formula_amounts(plan))
            if (!row.organic && !row.name.empty())
                if (auto p = price(row.name)) total += row.per_hectare * *p;
        out.cost = total;
        for (const PlanRow& row : plan.rows) out.rows.push_back({row.肥料类型, row.肥料, row.每公顷用量});
        return out;
    }

    // The cost of the rows the fixed slots plan, or 0 (no bound) when a later slot's filler could
    // fold into them or the run stops.
    double bound(const FormulaRequest& r, const std::vector<std::size_t>& fixed_labels,
                 const std::vector<std::size_t>& later_slots) {
        std::vector<Row> rows;
        if (!cost(r, &rows)) return 0;
        double total = 0;
        const auto& panel = fertilizer_panel();
        for (const Row& row : rows) {
            // The alkali agent's row takes nothing from the slots.
            bool counted = row.type == "降碱剂";
            bool folds = row.type == "复合肥";
            for (std::size_t s : fixed_labels) folds = folds || row.type == panel[s].combo;
            if (!counted && !folds) continue;
            if (folds)
                for (std::size_t s : later_slots)
                    if (r.choice.panel[s].肥料 == row.name) return 0;
            if (auto p = price(row.name)) total += row.per_hectare * *p;
        }
        return total;
    }

    const DataBank& bank_;
    std::string type_;
    const Json& catalogue_;
    FormulaRequest request_;
    FormulaInputs inputs_;
    std::map<std::string, std::optional<double>> prices_;
    std::unordered_map<std::string, Run> runs_;
    std::size_t runs = 0;

    // Core search state.
    std::vector<std::size_t> levels;              // slots in planning order
    std::vector<std::vector<Candidate>> options;  // per level
    // Per level: every slot planned after it among the five, searched or not.
    std::vector<std::vector<std::size_t>> later_of;
    FormulaRequest work;
    std::optional<double> best;
    FertiliserChoice best_choice;
    // Each level's option position, now and in the best: of equal costs the earlier wins.
    std::vector<std::size_t> rank, best_rank;

    void descend(std::size_t level) {
        if (level == levels.size()) {
            auto c = cost(work);
            if (c && (!best || *c < *best - kEpsilon ||
                      (*c <= *best + kEpsilon && rank < best_rank))) {
                best = c;
                best_choice = work.choice;
                best_rank = rank;
            }
            return;
        }
        const std::size_t slot = levels[level];
        const auto& list = options[level];
        // The options by what their fixed rows cost already: a cheap best found early prunes more.
        std::vector<std::pair<double, std::size_t>> order;
        for (std::size_t i = 0; i < list.size(); ++i) {
            pick_fertiliser(work.choice, slot, list[i].name, list[i].text);
            order.push_back({level + 1 < levels.size() ? lower_bound(level) : 0.0, i});
        }
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [bound, i] : order) {
            rank[level] = i;
            if (best && beaten(bound, level)) continue;
            pick_fertiliser(work.choice, slot, list[i].name, list[i].text);
            descend(level + 1);
        }
    }

    // Whether no completion of the options fixed up to `level`, whose rows cost `bound`, can
    // beat the best: it costs more, or as much and comes later.
    bool beaten(double bound, std::size_t level) const {
        if (bound > *best + kEpsilon) return true;
        if (bound < *best - kEpsilon) return false;
        return std::lexicographical_compare(best_rank.begin(), best_rank.begin() + level + 1,
                                            rank.begin(), rank.begin() + level + 1);
    }

    // The cost of the rows the options fixed up to `level` plan; 0 when it cannot be told.
    double lower_bound(std::size_t level) {
        std::vector<std::size_t> fixed(levels.begin(), levels.begin() + level + 1);
        const std::vector<std::size_t>& later = later_of[level];
        // Later slots get a filler whose name no fixed slot holds, so nothing folds into them.
        FormulaRequest probe = work;
        for (std::size_t l = level + 1; l < levels.size(); ++l) {
            for (const Candidate& option : options[l]) {
                bool clash = false;
                for (std::size_t s : fixed) clash = clash || probe.choice.panel[s].肥料 == option.name;
                if (clash) continue;
                pick_fertiliser(probe.choice, levels[l], option.name, option.text);
                break;
            }
        }
        return bound(probe, fixed, later);
    }
};

// Content of the slot's own nutrient in a content text, as the formula reads it.
double own_content(const std::string& text, const std::string& form, std::size_t slot) {
    static const char* keys[] = {"N", "P₂O₅", "K₂O", "Ca", "Mg", "S", "B", "Mo", "Fe", "Zn", "Mn", "Cu"};
    return content_under(f_content(text, form), keys[slot]);
}

}  // namespace

double priced_cost(const DataBank& bank, const std::string& content_type, const FormulaPlan& plan) {
    auto cost = formula_cost(bank, content_type, formula_amounts(plan));
    return cost ? cost->元每公顷 : 0;
}

CheapestFormula 最低成本配方(const SoilRecord& record, const FormulaRequest& request,
                             const DataBank& bank, const std::array<bool, 13>& fixed) {
    CheapestFormula out;
    out.request = request;
    Search search(record, request, bank);
    out.默认元每公顷 = search.cost(request);

    const auto& panel = fertilizer_panel();
    const bool quick = request.kind == FormulaKind::快捷;
    FormulaRequest work = request;
    work.人工选择 = true;
    // The planning order of the five slots that give to one another.
    const std::size_t core_order[] = {panel_index(Nutrient::Ca), panel_index(Nutrient::N),
                                      panel_index(Nutrient::P), panel_index(Nutrient::K),
                                      panel_index(Nutrient::Mg)};
    auto is_core = [&](std::size_t s) {
        return std::find(std::begin(core_order), std::end(core_order), s) != std::end(core_order);
    };
    std::map<std::size_t, std::vector<Candidate>> candidates;
    for (std::size_t s = 0; s < panel.size(); ++s) {
        if (!panel[s].nutrient || fixed[s]) continue;
        if (quick && (s == panel_index(Nutrient::N) || s == panel_index(Nutrient::P) ||
                      s == panel_index(Nutrient::K)))
            continue;
        const PanelEntry& entry = request.choice.panel[s];
        std::vector<Candidate> list;
        auto add = [&](const std::string& name) {
            if (!search.price(name)) return;
            for (const auto& c : list)
                if (c.name == name) return;
            list.push_back({name, catalogue_content_text(bank, name, request.养分含量)});
        };
        // The default first: ties keep it.
        if (std::find(entry.choices.begin(), entry.choices.end(), entry.肥料) != entry.choices.end())
            add(entry.肥料);
        for (const auto& name : entry.choices) add(name);
        if (list.empty()) {
            if (!entry.choices.empty()) out.无已计价.push_back(panel[s].combo);
            continue;
        }
        if (!is_core(s)) {
            // Least price per unit of the slot's nutrient; a fertiliser without it would stop.
            const Candidate* pick = nullptr;
            double pick_ratio = 0;
            for (const auto& c : list) {
                double content = own_content(c.text, request.肥料形态, s);
                if (!(content > 0)) continue;
                double ratio = *search.price(c.name) / content;
                if (!pick || ratio < pick_ratio - kEpsilon * std::max(1.0, pick_ratio)) {
                    pick = &c;
                    pick_ratio = ratio;
                }
            }
            if (pick) pick_fertiliser(work.choice, s, pick->name, pick->text);
            continue;
        }
        candidates[s] = std::move(list);
    }
    search.work = work;
    for (std::size_t s : core_order) {
        auto it = candidates.find(s);
        if (it == candidates.end()) continue;
        search.levels.push_back(s);
        search.options.push_back(it->second);
        const auto* after = std::find(std::begin(core_order), std::end(core_order), s) + 1;
        search.later_of.emplace_back(after, std::end(core_order));
    }
    search.rank.assign(search.levels.size(), 0);
    search.descend(0);

    out.元每公顷 = out.默认元每公顷;
    if (search.best && (!out.默认元每公顷 || *search.best < *out.默认元每公顷 - kEpsilon)) {
        // A trace slot whose row the cheapest formula does not plan keeps the given fertiliser.
        FormulaRequest chosen = work;
        chosen.choice = search.best_choice;
        std::vector<Search::Row> rows;
        search.cost(chosen, &rows);
        for (std::size_t s = 0; s < panel.size(); ++s) {
            if (!panel[s].nutrient || is_core(s)) continue;
            bool planned = std::any_of(rows.begin(), rows.end(), [&](const Search::Row& r) {
                return r.type == panel[s].combo;
            });
            if (!planned) chosen.choice.panel[s] = request.choice.panel[s];
        }
        out.元每公顷 = search.best;
        for (std::size_t s = 0; s < panel.size(); ++s)
            out.changed = out.changed || chosen.choice.panel[s].肥料 != request.choice.panel[s].肥料;
        // The same names as hand picks can be cheaper (or the only formula): the given request
        // let the formula replace some of them.
        out.request = chosen;
    }
    out.runs = search.runs;
    return out;
}

std::optional<double> saving_per_mu(const CheapestFormula& result) {
    if (!result.默认元每公顷 || !result.元每公顷) return std::nullopt;
    return (*result.默认元每公顷 - *result.元每公顷) / kMuPerHectare;
}

Json cheapest_json(const CheapestFormula& result) {
    auto per_mu = [](std::optional<double> v) {
        return v ? Json(yuan(*v / kMuPerHectare)) : Json(nullptr);
    };
    Json out = Json::object();
    out["默认成本元每亩"] = per_mu(result.默认元每公顷);
    const auto saving = saving_per_mu(result);
    out["节省元每亩"] = saving ? Json(yuan(*saving)) : Json(nullptr);
    Json chosen = Json::object();
    const auto& panel = fertilizer_panel();
    const bool quick = result.request.kind == FormulaKind::快捷;
    for (std::size_t s = 0; s < panel.size(); ++s) {
        // The quick kind's compound stands in the first three slots whatever they hold.
        if (!panel[s].nutrient || (quick && s < panel_index(Nutrient::Ca))) continue;
        const std::string& name = result.request.choice.panel[s].肥料;
        if (!name.empty()) chosen[panel[s].combo] = name;
    }
    out["选择"] = std::move(chosen);
    return out;
}

FormulaDocument cheapest_document(FormulaDocument document, const CheapestFormula& result) {
    if (document.成本) document.成本->节省元每亩 = saving_per_mu(result);
    return document;
}

PlotRequest CheapestBatch::requests() {
    return [this](SoilRecord& record) {
        last_.reset();
        const FormulaRequest r = plain_(record);
        last_ = 最低成本配方(record, r, bank_, fixed_);
        return last_->request;
    };
}

BatchOutput CheapestBatch::marked(BatchOutput output) const {
    return [this, output = std::move(output)](const BatchPlot& plot,
                                              const FormulaDocument* document) {
        if (!last_ || !document) return output(plot, document);
        const FormulaDocument marked = cheapest_document(*document, *last_);
        return output(plot, &marked);
    };
}

std::string unpriced_slots_text(const CheapestFormula& result) {
    if (result.无已计价.empty()) return "";
    return "无已计价的可选肥料：" + name_list(result.无已计价);
}

}  // namespace sendrilo
