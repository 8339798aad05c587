/*
 * Gathers the results of a batch, plot by plot, into one summary with a line per plot and a line
 * per fertiliser. add and add_stopped only store; finish does the work, because the columns are
 * known only once every plot is in. It first collects the columns, then fills each plot's amounts
 * and adds up the fertilisers in the same pass, and last works out means and costs. Amounts come
 * in per hectare and are shown per mu. add_batch_plot feeds the builder from a batch result.
 */
#include "core/formula/formula_summary.h"

#include "core/formula/batch_formula.h"
#include "core/formula/formula_document.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "core/formula/fertilizer_price.h"
#include "core/model/number_text.h"

namespace sendrilo {

namespace {

// The formula table's row order.
const std::vector<std::string>& table_order() {
    static const std::vector<std::string> order{"有机肥", "复合肥", "氮肥", "磷肥", "钾肥", "钙肥",
                                                "降碱剂", "镁肥",   "硫肥", "硼肥", "钼肥", "铁肥",
                                                "锌肥",   "铜肥",   "锰肥", "钴肥", "硅肥"};
    return order;
}

// A type not in the table gets the table's length, 17, and so sorts behind all known ones; 氮肥
// gives 2 and 硅肥 16.
std::size_t order_of(const std::string& type) {
    const auto& order = table_order();
    return static_cast<std::size_t>(std::find(order.begin(), order.end(), type) - order.begin());
}

// The unit text is also a key: finish matches columns and fertilisers by it and picks the price
// catalogue from it, so the spelling must stay the same there. Organic rows are always in
// kilograms.
std::string unit_of(const FormulaAmount& row) {
    return row.litres && !row.organic ? "L/亩" : "㎏/亩";
}

// A hectare is 15 mu, so 100 kg per hectare becomes 6.667.
double per_mu(double per_hectare) {
    return round_to(per_hectare / kMuPerHectare, 3);
}

// A soil value as a spreadsheet can sum it: a number where the text reads as one.
Json soil_value(const Json& record, const char* key) {
    // Text that does not read as a number is kept as text, so the user still sees it. A missing
    // field, an empty string and any other kind of value give null, not 0, which would look like a
    // result.
    if (!record.is_object()) return nullptr;
    auto it = record.find(key);
    if (it == record.end()) return nullptr;
    if (it->is_number()) return it->get<double>();
    if (it->is_string()) {
        const auto& s = it->get_ref<const std::string&>();
        if (s.empty()) return nullptr;
        if (auto v = read_number(s)) return *v;
        return s;
    }
    return nullptr;
}

}  // namespace

FormulaSummaryBuilder::FormulaSummaryBuilder(const BankContent& bank) : bank_(bank) {}

SummaryPlot FormulaSummaryBuilder::start(std::size_t index, const Json& record,
                                         std::optional<double> target_yield) const {
    SummaryPlot p;
    // Plots are numbered from 1 for the reader; `index` counts from 0.
    p.record = static_cast<long long>(index) + 1;
    for (const auto& level : location_levels()) {
        auto it = record.is_object() ? record.find(level) : record.end();
        // A missing level is entered as "" so that each plot has one location entry per level and
        // the entries stay in line.
        p.location.push_back(record.is_object() && it != record.end() ? *it : Json(""));
    }
    p.目标产量 = target_yield ? Json(*target_yield) : Json(nullptr);
    p.pH = soil_value(record, "pH");
    p.有机质 = soil_value(record, "有机质");
    return p;
}

void FormulaSummaryBuilder::add(std::size_t index, const Json& record,
                                std::optional<double> target_yield,
                                const std::vector<FormulaAmount>& rows,
                                const std::optional<FormulaCost>& cost,
                                const std::optional<PlotBlend>& blend) {
    Plot plot{start(index, record, target_yield), rows};
    plot.shown.blend = blend;
    // The cost is shown only when the plot counts as priced, but the unpriced fertilisers are
    // recorded whenever there is a cost, since they explain the gap.
    if (cost && cost->已计价) plot.shown.cost_per_mu = yuan(cost->元每亩);
    if (cost) plot.shown.unpriced = cost->未计价;
    if (cost && cost->已计价 && cost->节省元每亩) {
        plot.shown.saving_per_mu = yuan(*cost->节省元每亩);
        // The default choice's cost is rebuilt from the two figures: 120 yuan per mu with 15 saved
        // gives 135.
        plot.shown.default_cost_per_mu = yuan(cost->元每亩 + *cost->节省元每亩);
    }
    plots_.push_back(std::move(plot));
}

void FormulaSummaryBuilder::add_stopped(std::size_t index, const Json& record,
                                        std::optional<double> target_yield,
                                        const std::string& reason) {
    Plot plot{start(index, record, target_yield), {}};
    // The reason must not be empty: finish takes an empty one to mean that the plot has a formula.
    plot.shown.reason = reason.empty() ? "未生成配方" : reason;
    plots_.push_back(std::move(plot));
}

// Moves the shown part out of each stored plot, so it is to be called once, after the last add.
FormulaSummary FormulaSummaryBuilder::finish() {
    FormulaSummary out;

    // The columns: every type some plot uses, in the table's order (a type in two units, which
    // one batch never gives, gets a column per unit).
    std::vector<std::pair<std::size_t, SummaryColumn>> columns;
    for (const auto& plot : plots_)
        for (const auto& row : plot.rows) {
            SummaryColumn c{row.type, unit_of(row), !row.organic};
            bool known = std::any_of(columns.begin(), columns.end(), [&](const auto& k) {
                return k.second.type == c.type && k.second.unit == c.unit;
            });
            if (!known) columns.emplace_back(order_of(row.type), std::move(c));
        }
    // The sort must be stable: columns of equal rank, such as one type in two units or several
    // types not in the table, keep the order in which they first appeared.
    std::stable_sort(columns.begin(), columns.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& c : columns) out.columns.push_back(std::move(c.second));

    // Per fertiliser: the amounts per mu of the plots using it, a plot's rows of the same
    // fertiliser taken together.
    struct Use {
        // The smallest table position of any row type the fertiliser was used for.
        std::size_t order;
        // How many fertilisers were seen before this one; it settles ties in `order`.
        std::size_t first;
        SummaryUse shown;
        double sum = 0;
        bool organic = false;
    };
    std::map<std::pair<std::string, std::string>, Use> uses;
    std::set<std::pair<std::string, std::string>> organic_keys;

    out.plots.reserve(plots_.size());
    for (auto& plot : plots_) {
        SummaryPlot p = std::move(plot.shown);
        // A stopped plot keeps an empty list. It has no rows either, so the indexing below never
        // touches it.
        if (p.reason.empty()) p.amounts.resize(out.columns.size());
        // A plot has a dozen rows: a short list beats a map here.
        struct Mine {
            std::pair<std::string, std::string> key;
            std::size_t order;
            double per_hectare;
        };
        // Rows of one fertiliser are added up before they are rounded and counted. If it stands in
        // the 氮肥 row with 150 and the 钾肥 row with 75 kg per hectare, the plot counts once, with 15
        // kg per mu and the position of 氮肥.
        std::vector<Mine> mine;
        for (const auto& row : plot.rows) {
            std::string unit = unit_of(row);
            for (std::size_t c = 0; c < out.columns.size(); ++c)
                if (out.columns[c].type == row.type && out.columns[c].unit == unit)
                    p.amounts[c] = SummaryAmount{row.name, per_mu(row.per_hectare)};
            // Organic rows go by their type, so manures of different names share one line. A row
            // without a name still fills its column but is left out of the fertiliser lines.
            const std::string& name = row.organic ? row.type : row.name;
            if (name.empty()) continue;
            const std::size_t order = order_of(row.type);
            auto it = std::find_if(mine.begin(), mine.end(), [&](const Mine& m) {
                return m.key.first == name && m.key.second == unit;
            });
            if (it == mine.end()) {
                // Must come before the next line, which moves `unit` away.
                if (row.organic) organic_keys.insert({name, unit});
                mine.push_back({{name, std::move(unit)}, order, row.per_hectare});
            } else {
                it->order = std::min(it->order, order);
                it->per_hectare += row.per_hectare;
            }
        }
        for (const auto& m : mine) {
            const auto& key = m.key;
            const std::pair<std::size_t, double> value{m.order, m.per_hectare};
            const double amount = per_mu(value.second);
            // The map's size is read before the insertion, so the first fertiliser gets 0, the
            // next 1. For a key already there the new Use is dropped.
            auto [it, fresh] = uses.try_emplace(key, Use{value.first, uses.size(), {}, 0.0});
            Use& u = it->second;
            u.order = std::min(u.order, value.first);
            u.organic = organic_keys.count(key) > 0;
            // Min and max start from the first amount; starting from 0 would leave the minimum at
            // 0 for good.
            if (fresh) {
                u.shown.name = key.first;
                u.shown.unit = key.second;
                u.shown.min = u.shown.max = amount;
            }
            ++u.shown.plots;
            u.sum += amount;
            u.shown.min = std::min(u.shown.min, amount);
            u.shown.max = std::max(u.shown.max, amount);
        }
        // These flags cover the whole batch: one plot with unpriced fertilisers, a blend or a
        // topdressing is enough to set them.
        out.unpriced = out.unpriced || !p.unpriced.empty();
        out.blends = out.blends || p.blend;
        out.topdress = out.topdress || (p.blend && !p.blend->追肥.empty());
        out.plots.push_back(std::move(p));
    }

    // Pointers into the map stay valid because nothing is added to it from here on.
    std::vector<const Use*> ordered;
    for (const auto& [key, u] : uses) ordered.push_back(&u);
    // No two fertilisers share `first`, so the order is fully settled and a plain sort gives the
    // same result each time.
    std::sort(ordered.begin(), ordered.end(), [](const Use* a, const Use* b) {
        return std::pair(a->order, a->first) < std::pair(b->order, b->first);
    });
    for (const Use* u : ordered) {
        SummaryUse s = u->shown;
        // The mean is over the plots that use the fertiliser, not the whole batch: 10 and 15 kg in
        // two of five plots give 12.5.
        s.mean = round_to(u->sum / static_cast<double>(s.plots), 3);
        const char* catalogue = s.unit == "L/亩" ? kLitreCatalogue : kPercentCatalogue;
        // Organic manure is not looked up, so it has neither a price nor a mean cost.
        if (!u->organic) s.price = fertilizer_price(bank_, catalogue, s.name);
        // Worked out from the sum, not from the rounded mean, so that rounding happens once: at 2
        // yuan per kg, 10 and 15 kg over two plots give 25.
        if (s.price) s.mean_cost = yuan(*s.price * u->sum / static_cast<double>(s.plots));
        out.uses.push_back(std::move(s));
    }
    // The price list is attached only when a day has been set for the cheapest search, and
    // fertilisers without a price are left out of it.
    if (cheapest_day_) {
        out.cheapest = SummaryPrices{*cheapest_day_, {}};
        for (auto& row : price_list(bank_))
            if (row.price) out.cheapest->prices.push_back(std::move(row));
    }
    return out;
}

void add_batch_plot(FormulaSummaryBuilder& summary, const RecordTable& records, const BatchPlot& plot,
                    const FormulaDocument* document, std::optional<double> start_yield) {
    // A result whose index lies beyond the record table is dropped without a line in the summary.
    if (plot.index >= records.size()) return;
    const Json record = records[plot.index];
    // A finished plot is entered with the target yield its document holds; `start_yield` is used
    // only for a stopped one, which has no document to read it from.
    if (document)
        summary.add(plot.index, record, document->目标产量, document->用量, document->成本,
                    document->配方肥);
    else
        summary.add_stopped(plot.index, record, start_yield,
                            plot.title.empty() ? plot.reason : plot.title + "：" + plot.reason);
}

}  // namespace sendrilo
