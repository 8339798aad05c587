#include "core/formula/cheapest_formula.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "core/formula/base_formulas.h"
#include "core/formula/fertilizer_cost.h"
#include "core/formula/fertilizer_price.h"
#include "core/model/fertilizer_content.h"
#include "core/model/number_text.h"
#include "core/model/nutrient_text.h"

// How the search stays exact without trying every combination:
// - The sulphur and trace-element slots take nothing from one another and give nothing to the
//   calcium, nitrogen, phosphorus, potassium and magnesium rows: each one's row is the need left
//   after those five, divided by its own content. So each of them costs least with the smallest
//   price per unit of its nutrient, whatever the five hold, and is settled first.
// - The five remaining slots are searched depth first in the order the formula plans them (Ca,
//   N, P, K, Mg), each step of the formula's arithmetic run once per choice of the slots before
//   it. A row depends only on slots planned before it, so once a prefix is fixed its rows are
//   final (a later equal fertiliser only folds into a row at the same price); their cost bounds
//   every completion from below and prunes it.
// - The costs that decide are those of the whole formula run on the choices found.

namespace sendrilo {

namespace {

static_assert(panel_index(Nutrient::N) < 5 && panel_index(Nutrient::P) < 5 &&
              panel_index(Nutrient::K) < 5 && panel_index(Nutrient::Ca) < 5 &&
              panel_index(Nutrient::Mg) < 5);

constexpr double kEpsilon = 1e-9;

// A fertiliser as the search reads it from the catalogue, once per batch.
struct Option {
    std::string name, text;
    ContentVector content{};
    // The content of each nutrient slot's own nutrient, read as the formula reads a sulphur or
    // trace-element slot.
    std::array<double, 12> own{};
    StepFertilizer f;  // reads `content`: options stay where the cache made them
    double price = 0;  // 0 when unpriced
    bool priced = false;
    bool has_nutrients = false;  // a calcium fertiliser without a nutrient map stops the formula
    bool chloride = false;       // carries_chloride()
};

// The choices of one level: its slot and the fertilisers it may hold, the given one first.
struct Level {
    std::size_t slot = 0;
    std::vector<const Option*> options;
    bool searched = false;  // the options are candidates, not the given fertiliser alone
    // For the bound of the level before: the least price per unit of the slot's nutrient
    // among the options, and what rounding the amount to 0.001 can take off its cost.
    std::optional<Nutrient> nutrient;
    double least_price_per_unit = 0, rounding = 0;
};

// Sulphur, the trace elements and the 特种肥料's element where a row would cost something.
struct PricedElement {
    Nutrient nutrient;
    double content, price;
};

// What the search reads of a request's slots, whatever the plot: the same for every plot whose
// request has the same lists, fertilisers and texts (in a batch, every plot of one pH).
struct SearchSetup {
    std::vector<Level> levels;
    bool quick = false;
    ElementSlots elements;
    std::array<double, kElementSteps.size()> element_price{};
    double special_price = 0;
    std::vector<PricedElement> priced_elements;
    // The sulphur and trace-element slots' settled fertilisers; none keeps the given one.
    std::array<const Option*, 13> settled{};
    std::vector<std::string> 无已计价;
};

}  // namespace

// The catalogue's fertilisers as the search reads them.
class CheapestCache::Options {
  public:
    const Option& option(const BankContent& bank, const std::string& content_type,
                         const std::string& form, const std::string& name,
                         const std::string* text = nullptr) {
        use(content_type, form);
        // A given text is the catalogue's nearly always: the name alone finds it.
        auto& options = text ? given_ : options_;
        std::string key;
        if (text) key = name + '\x1f' + *text;
        auto it = options.find(text ? key : name);
        if (it != options.end()) return it->second;
        Option o;
        o.name = name;
        o.text = text ? *text : catalogue_content_text(bank, name, content_type);
        const Json map = f_content(o.text, form);
        o.content = 肥料养分含量(map);
        static const char* keys[] = {"N", "P₂O₅", "K₂O", "Ca", "Mg", "S",
                                     "B", "Mo",   "Fe",  "Zn", "Mn", "Cu"};
        for (std::size_t slot = 0; slot < o.own.size(); ++slot)
            o.own[slot] = content_under(map, keys[slot]);
        const std::string type = content_type_of(form);
        if (auto p = fertilizer_price(bank, type, name)) {
            o.price = *p;
            o.priced = true;
        }
        const Json& catalogue = catalogue_or_empty(bank, type);
        auto entry = catalogue.is_object() ? catalogue.find(name) : catalogue.end();
        o.has_nutrients = entry != catalogue.end() && entry->is_object() && entry->contains("养分");
        o.chloride = carries_chloride(name, o.has_nutrients ? &*entry->find("养分") : nullptr);
        Option& stored = options.emplace(text ? std::move(key) : name, std::move(o)).first->second;
        stored.f = {id(name), &stored.content};
        return stored;
    }
    double price(const BankContent& bank, const std::string& name) {
        if (name.empty()) return 0;
        return option(bank, content_type_, form_, name).price;
    }
    // The setups made for a content type and form, by the key of their requests.
    std::unordered_map<std::string, SearchSetup>& setups(const std::string& content_type,
                                                         const std::string& form) {
        use(content_type, form);
        return setups_;
    }

  private:
    // What was read for another content type or form is of no use (nor are setups made of it).
    void use(const std::string& content_type, const std::string& form) {
        if (content_type == content_type_ && form == form_) return;
        setups_.clear();
        options_.clear();
        given_.clear();
        content_type_ = content_type;
        form_ = form;
    }
    int id(const std::string& name) {
        return ids_.emplace(name, static_cast<int>(ids_.size())).first->second;
    }
    std::string content_type_, form_;
    std::unordered_map<std::string, Option> options_, given_;
    std::unordered_map<std::string, int> ids_;
    std::unordered_map<std::string, SearchSetup> setups_;
};

CheapestCache::CheapestCache() : options(std::make_unique<Options>()) {}
CheapestCache::~CheapestCache() = default;

namespace {

class Search {
  public:
    explicit Search(const SearchSetup& setup) : setup(setup) {}

    const SearchSetup& setup;
    PlanBasis basis;
    PlanSteps start;
    double agent_cost = 0;
    double agent_N = 0, agent_P = 0;

    std::optional<double> best;
    std::vector<std::size_t> best_rank;
    // Which of sulphur and the trace elements the best formula plans a row for.
    std::array<bool, kElementSteps.size()> best_planned{};
    std::size_t runs = 0;

    void run() {
        // Each level's buffers are kept from one search to the next: a batch runs one per plot.
        static thread_local std::vector<std::vector<Node>> children;
        static thread_local std::vector<std::vector<std::pair<double, std::size_t>>> order;
        if (children.size() < setup.levels.size()) children.resize(setup.levels.size());
        if (order.size() < setup.levels.size()) order.resize(setup.levels.size());
        children_ = &children;
        order_ = &order;
        rank_.assign(setup.levels.size(), 0);
        if (!setup.levels.empty()) descend(0, Node{start, {}, agent_cost});
    }

  private:
    // A prefix of choices: the steps run and the prices of the slots they fill.
    struct Node {
        PlanSteps steps;
        std::array<double, 5> price{};  // by slot: the five come first in the panel
        double cost = 0;
        double bound = 0;  // the cost and the least the next level's row can cost
    };
    std::vector<std::vector<Node>>* children_ = nullptr;
    std::vector<std::vector<std::pair<double, std::size_t>>>* order_ = nullptr;
    std::vector<std::size_t> rank_;

    // The step of level `level`'s slot with `o` from the node before it; false when it stops.
    // The cost counts the rows that are final: an amount that folds into another slot's row
    // moves to a row of the same fertiliser, at the same price.
    bool step(std::size_t level, const Option& o, Node& n) {
        ++runs;
        PlanSteps& s = n.steps;
        const std::size_t slot = setup.levels[level].slot;
        n.price[slot] = o.price;
        if (slot == panel_index(Nutrient::Ca)) {
            if (!o.has_nutrients) return false;
            s.calcium(o.f, !o.name.empty());
            s.after_calcium(agent_N, agent_P);
        } else if (slot == panel_index(Nutrient::N)) {
            if (setup.quick)
                s.compound(o.f);
            else
                s.nitrogen(o.f);
        } else if (slot == panel_index(Nutrient::P)) {
            s.phosphorus(o.f);
        } else if (slot == panel_index(Nutrient::K)) {
            s.potassium(o.f);
        } else {
            s.magnesium(o.f);
        }
        if (s.stop) return false;
        // Nitrogen and phosphorus are rounded to 0.001 once potassium is planned; before that the
        // cost counts the least they can round to.
        const bool rounded =
            setup.quick || slot == panel_index(Nutrient::K) || slot == panel_index(Nutrient::Mg);
        auto amount = [&](double a) { return rounded ? a : std::max(a - 0.0005 - 1e-12 * a, 0.0); };
        n.cost = agent_cost + s.amount_Ca * n.price[panel_index(Nutrient::Ca)] +
                 amount(s.amount_N) * n.price[panel_index(Nutrient::N)] +
                 s.amount_Mg * n.price[panel_index(Nutrient::Mg)];
        // The quick kind's compound stands in the nitrogen slot alone.
        if (!setup.quick)
            n.cost += amount(s.amount_P) * n.price[panel_index(Nutrient::P)] +
                      s.amount_K * n.price[panel_index(Nutrient::K)];
        n.bound = n.cost + next_row_bound(level + 1, s);
        // Before the magnesium slot, the last: the least sulphur and trace elements can cost,
        // worth working out only where the bound so far does not prune.
        if (level + 2 == setup.levels.size() && best && n.bound <= *best + kEpsilon)
            n.bound += elements_bound(s, *best + kEpsilon - n.bound);
        return true;
    }

    // The least the rows of sulphur, the trace elements and the 特种肥料 can cost once the
    // magnesium slot, the last, is planned: what is left of each after the other slots, less
    // the most any magnesium option can bring of it (at the highest use efficiency, should its
    // amount fold into another slot's row).
    // Stops adding once the total passes `enough`, which prunes already.
    double elements_bound(const PlanSteps& s, double enough) const {
        const PlanBasis& b = *s.basis;
        const double q = s.still_needed(Nutrient::Mg);
        const double e = std::max({b.钙肥利用率, b.氮肥利用率, b.磷肥利用率, b.钾肥利用率});
        // The magnesium options' amounts; none where the formula would stop.
        std::array<double, 8> amounts{};
        std::size_t options = 0;
        for (const Option* o : setup.levels.back().options) {
            const auto a = step_amount(q, b.钙肥利用率, o->f.of(Nutrient::Mg), b.solid);
            if (a && options < amounts.size()) amounts[options++] = *a;
        }
        double total = 0;
        for (std::size_t i = 0; i < setup.priced_elements.size(); ++i) {
            const PricedElement& p = setup.priced_elements[i];
            double most = 0;
            for (std::size_t k = 0; k < options; ++k)
                most = std::max(
                    most,
                    s.carried(amounts[k], setup.levels.back().options[k]->f.of(p.nutrient), e));
            const double net = s.before_magnesium(p.nutrient) - most;
            if (!(net > 0)) continue;
            total += *step_amount(net, 0.5, p.content, b.solid) * p.price * (1 - 1e-12);
            if (total > enough) break;
        }
        return total;
    }

    // The least the row of level `level` can cost after the steps `s`: what its slot still
    // has to supply at the least price per unit of its options, less what rounding takes off.
    double next_row_bound(std::size_t level, const PlanSteps& s) const {
        if (level >= setup.levels.size() || !setup.levels[level].nutrient) return 0;
        const Level& l = setup.levels[level];
        const double q = s.still_needed(*l.nutrient);
        if (!(q > 0)) return 0;
        const auto per_unit = step_amount(q, s.efficiency(*l.nutrient), 1.0, s.basis->solid);
        if (!per_unit) return 0;
        return std::max(*per_unit * l.least_price_per_unit * (1 - 1e-12) - l.rounding, 0.0);
    }

    // The cost of the formula once every level has stepped, summed as the formula's cost sums
    // its rows (so that the two agree to the last bit); nothing when the formula stops.
    std::optional<double> finish(Node& n, std::array<bool, kElementSteps.size()>& planned) {
        PlanSteps& s = n.steps;
        const ElementAmounts amounts = s.elements(setup.elements);
        if (s.stop) return std::nullopt;
        double total = 0;
        auto add = [&](double amount, double price) {
            if (amount > 0) total += amount * price;
        };
        add(s.amount_N, n.price[panel_index(Nutrient::N)]);
        if (!setup.quick) {
            add(s.amount_P, n.price[panel_index(Nutrient::P)]);
            add(s.amount_K, n.price[panel_index(Nutrient::K)]);
        }
        add(s.amount_Ca, n.price[panel_index(Nutrient::Ca)]);
        total += agent_cost;
        add(s.amount_Mg, n.price[panel_index(Nutrient::Mg)]);
        for (std::size_t i : kElementDocumentOrder) add(amounts.amount[i], setup.element_price[i]);
        if (amounts.special) add(*amounts.special, setup.special_price);
        for (std::size_t i = 0; i < planned.size(); ++i) planned[i] = amounts.amount[i] > 0;
        return total;
    }

    // Runs the options of `level` from `parent`, the node of the levels before it.
    void descend(std::size_t level, const Node& parent) {
        const auto& list = setup.levels[level].options;
        const bool last = level + 1 == setup.levels.size();
        // Each level's children in a buffer of its own: the deeper levels reuse theirs.
        std::vector<Node>& next = (*children_)[level];
        std::vector<std::pair<double, std::size_t>>& order = (*order_)[level];
        next.resize(list.size());
        order.clear();
        for (std::size_t i = 0; i < list.size(); ++i) {
            next[i] = parent;
            if (step(level, *list[i], next[i])) order.emplace_back(next[i].cost, i);
        }
        // The options by what their rows cost already, a cheap best found early pruning more;
        // a stable insertion sort: a dozen options, and no buffer to allocate.
        for (std::size_t i = 1; i < order.size(); ++i)
            for (std::size_t j = i; j > 0 && order[j].first < order[j - 1].first; --j)
                std::swap(order[j], order[j - 1]);
        for (const auto& [cost, i] : order) {
            rank_[level] = i;
            if (best && beaten(next[i].bound, level)) continue;
            if (!last) {
                descend(level + 1, next[i]);
                continue;
            }
            std::array<bool, kElementSteps.size()> planned{};
            auto c = finish(next[i], planned);
            if (c && (!best || *c < *best - kEpsilon ||
                      (*c <= *best + kEpsilon && rank_ < best_rank))) {
                best = c;
                best_rank = rank_;
                best_planned = planned;
            }
        }
    }

    // Whether no completion of the options fixed up to `level`, whose rows cost `bound`, can
    // beat the best: it costs more, or as much and comes later.
    bool beaten(double bound, std::size_t level) const {
        if (bound > *best + kEpsilon) return true;
        if (bound < *best - kEpsilon) return false;
        return std::lexicographical_compare(best_rank.begin(), best_rank.begin() + level + 1,
                                            rank_.begin(), rank_.begin() + level + 1);
    }

};



}  // namespace

double priced_cost(const BankContent& bank, const std::string& content_type,
                   const FormulaPlan& plan) {
    auto cost = formula_cost(bank, content_type, formula_amounts(plan));
    return cost ? cost->元每公顷 : 0;
}

namespace {

// The key of what a setup reads of a request: its lists, fertilisers and texts, its kind and
// crop class, the slots kept (the content type and form choose the cache).
std::string setup_key(const FormulaRequest& request, const std::array<bool, 13>& fixed,
                      bool avoid_chloride) {
    std::string key;
    key.reserve(1024);
    key += request.kind == FormulaKind::快捷 ? 'q' : 'p';
    key += avoid_chloride ? 'c' : '-';
    key += is_legume(request.作物) ? 'l' : 'o';
    for (bool f : fixed) key += f ? '1' : '0';
    for (const PanelEntry& entry : request.choice.panel) {
        for (const std::string& name : entry.choices) {
            key += name;
            key += '\x1d';
        }
        key += '\x1f';
        key += entry.肥料;
        key += '\x1f';
        key += entry.养分;
        key += '\x1e';
    }
    return key;
}

SearchSetup make_setup(const FormulaRequest& request, const std::array<bool, 13>& fixed,
                       bool avoid_chloride, const BankContent& bank,
                       CheapestCache::Options& options) {
    SearchSetup setup;
    const std::string& form = request.肥料形态;
    const auto& panel = fertilizer_panel();
    const bool quick = request.kind == FormulaKind::快捷;
    setup.quick = quick;
    auto option = [&](const std::string& name) -> const Option& {
        return options.option(bank, request.养分含量, form, name);
    };
    // What a slot holds when the search does not choose for it: the given fertiliser and text.
    auto given = [&](std::size_t s) -> const Option& {
        const PanelEntry& entry = request.choice.panel[s];
        return options.option(bank, request.养分含量, form, entry.肥料, &entry.养分);
    };
    // The planning order of the five slots that give to one another.
    const std::size_t core_order[] = {panel_index(Nutrient::Ca), panel_index(Nutrient::N),
                                      panel_index(Nutrient::P), panel_index(Nutrient::K),
                                      panel_index(Nutrient::Mg)};
    auto is_core = [&](std::size_t s) {
        return std::find(std::begin(core_order), std::end(core_order), s) != std::end(core_order);
    };
    std::map<std::size_t, std::vector<const Option*>> candidates;
    for (std::size_t s = 0; s < panel.size(); ++s) {
        if (!panel[s].nutrient || fixed[s]) continue;
        if (quick && (s == panel_index(Nutrient::N) || s == panel_index(Nutrient::P) ||
                      s == panel_index(Nutrient::K)))
            continue;
        const PanelEntry& entry = request.choice.panel[s];
        std::vector<const Option*> list;
        auto add = [&](const std::string& name) {
            const Option& o = option(name);
            if (!o.priced || (avoid_chloride && o.chloride)) return;
            for (const Option* c : list)
                if (c->name == name) return;
            list.push_back(&o);
        };
        // The default first: ties keep it.
        if (std::find(entry.choices.begin(), entry.choices.end(), entry.肥料) != entry.choices.end())
            add(entry.肥料);
        for (const auto& name : entry.choices) add(name);
        if (list.empty()) {
            if (!entry.choices.empty()) setup.无已计价.push_back(panel[s].combo);
            continue;
        }
        if (!is_core(s)) {
            // Least price per unit of the slot's nutrient; a fertiliser without it would stop.
            const Option* pick = nullptr;
            double pick_ratio = 0;
            for (const Option* c : list) {
                double content = c->own[s];
                if (!(content > 0)) continue;
                double ratio = c->price / content;
                if (!pick || ratio < pick_ratio - kEpsilon * std::max(1.0, pick_ratio)) {
                    pick = c;
                    pick_ratio = ratio;
                }
            }
            setup.settled[s] = pick;
            continue;
        }
        candidates[s] = std::move(list);
    }

    // The settled slots and the given 特种肥料.
    for (std::size_t i = 0; i < kElementSteps.size(); ++i) {
        const std::size_t slot = panel_index(kElementSteps[i].nutrient);
        const Option& o = setup.settled[slot] ? *setup.settled[slot] : given(slot);
        setup.elements.content[i] = o.own[slot];
        setup.element_price[i] = o.price;
    }
    const PanelEntry& special = request.choice.panel[panel_index("特种肥料")];
    set_special_element(setup.elements, request.作物, f_content(special.养分, form));
    // The row names every 特种肥料 chosen; its amount is the last one's.
    const auto comma = special.肥料.rfind(',');
    setup.special_price = options.price(
        bank, comma == std::string::npos ? special.肥料 : special.肥料.substr(comma + 1));

    for (std::size_t i = 0; i < kElementSteps.size(); ++i)
        if (setup.elements.content[i] > 0 && setup.element_price[i] > 0)
            setup.priced_elements.push_back(
                {kElementSteps[i].nutrient, setup.elements.content[i], setup.element_price[i]});
    if (setup.elements.special && setup.elements.special_content > 0 && setup.special_price > 0)
        setup.priced_elements.push_back(
            {*setup.elements.special, setup.elements.special_content, setup.special_price});

    for (std::size_t s : core_order) {
        if (quick && (s == panel_index(Nutrient::P) || s == panel_index(Nutrient::K))) continue;
        Level level;
        level.slot = s;
        auto it = candidates.find(s);
        level.searched = it != candidates.end();
        if (level.searched)
            level.options = std::move(it->second);
        else if (quick && s == panel_index(Nutrient::N))
            level.options = {&option(kCompound)};
        else
            level.options = {&given(s)};
        // The bound needs a row of the slot's own nutrient, planned from what is left.
        if (s != panel_index(Nutrient::Ca) && !(quick && s == panel_index(Nutrient::N))) {
            const Nutrient n = panel[s].nutrient ? *panel[s].nutrient : Nutrient::N;
            level.nutrient = n;
            double least = -1, highest = 0;
            for (const Option* o : level.options) {
                const double c = o->f.of(n);
                // An option without the nutrient stops when some is needed.
                if (!(c > 0)) continue;
                if (least < 0 || o->price / c < least) least = o->price / c;
                highest = std::max(highest, o->price);
            }
            level.least_price_per_unit = std::max(least, 0.0);
            // Nitrogen, phosphorus and potassium are rounded to 0.001.
            if (s != panel_index(Nutrient::Mg)) level.rounding = 0.0005 * highest;
        }
        setup.levels.push_back(std::move(level));
    }
    return setup;
}

}  // namespace

CheapestFormula 最低成本配方(const SoilRecord& record, const FormulaRequest& request,
                             const BankContent& bank, const std::array<bool, 13>& fixed,
                             CheapestCache* cache) {
    CheapestCache own;
    if (!cache) cache = &own;
    CheapestFormula out;
    const std::string& form = request.肥料形态;
    const Json& catalogue = catalogue_or_empty(bank, content_type_of(form));
    FormulaInputs inputs = formula_inputs(record, request, bank);
    inputs.仅用量 = true;
    // The search starts where the given request's run got past the part before the slots.
    std::optional<PlanStart> start;
    {
        const FormulaPlan plan = 计算施肥配方(inputs, catalogue, start);
        if (!plan.stop) out.默认元每公顷 = priced_cost(bank, content_type_of(form), plan);
    }
    out.runs = 1;

    auto& setups = cache->options->setups(request.养分含量, form);
    // The chloride rule the default choice keeps holds for the search's choices too.
    const bool avoid_chloride = inputs.避免含氯;
    std::string key = setup_key(request, fixed, avoid_chloride);
    auto found = setups.find(key);
    if (found == setups.end())
        found = setups
                    .emplace(std::move(key), make_setup(request, fixed, avoid_chloride, bank,
                                                        *cache->options))
                    .first;
    const SearchSetup& setup = found->second;
    out.无已计价 = setup.无已计价;

    // The search from the given request's start.
    Search search(setup);
    if (start) {
        search.basis = start->basis;
        search.start = start->steps;
        search.start.basis = &search.basis;
        search.agent_N = start->agent_N;
        search.agent_P = start->agent_P;
        if (!start->agent.empty())
            search.agent_cost = start->agent_amount * cache->options->price(bank, start->agent);
        search.run();
    }
    out.runs += search.runs;

    out.元每公顷 = out.默认元每公顷;
    out.request = request;
    if (search.best && (!out.默认元每公顷 || *search.best < *out.默认元每公顷 - kEpsilon)) {
        // The same names as hand picks can be cheaper (or the only formula): the given request
        // let the formula replace some of them.
        FormulaRequest& chosen = out.request;
        chosen.人工选择 = true;
        for (std::size_t l = 0; l < setup.levels.size(); ++l) {
            const Level& level = setup.levels[l];
            if (!level.searched) continue;
            const Option& o = *level.options[search.best_rank[l]];
            pick_fertilizer(chosen.choice, level.slot, o.name, o.text);
        }
        // A trace slot whose row the cheapest formula does not plan keeps the given fertiliser.
        for (std::size_t i = 0; i < kElementSteps.size(); ++i) {
            const std::size_t s = panel_index(kElementSteps[i].nutrient);
            if (setup.settled[s] && search.best_planned[i])
                pick_fertilizer(chosen.choice, s, setup.settled[s]->name, setup.settled[s]->text);
        }
        out.元每公顷 = search.best;
        const auto& panel = fertilizer_panel();
        for (std::size_t s = 0; s < panel.size(); ++s)
            out.changed = out.changed || chosen.choice.panel[s].肥料 != request.choice.panel[s].肥料;
    }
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

std::string unpriced_slots_text(const CheapestFormula& result) {
    if (result.无已计价.empty()) return "";
    return "无已计价的可选肥料：" + name_list(result.无已计价);
}

}  // namespace sendrilo
