// The cheapest choice of fertilisers checked against trying every combination.

#include "core/formula/cheapest_formula.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <tuple>

#include "commands/cheapest_batch.h"
#include "core/formula/base_formulas.h"
#include "core/formula/fertilizer_price.h"
#include "engine_fixture.h"

using namespace sendrilo;

namespace {

Json seed_bank() {
    std::ifstream in(std::string(SENDRILO_SOURCE_DIR) + "/assets/data_bank_施肥(begin).txt",
                     std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    Json seed = *json_parse(ss.str());
    // The seed has no plots: the engine bank's serve.
    seed["土壤养分"] = sendrilo::testing::engine_bank()["土壤养分"];
    return seed;
}

FormulaRequest request_for(const BankContent& bank, const SoilRecord& plot, FormulaKind kind,
                           bool liquid) {
    FormulaRequest r;
    r.kind = kind;
    r.目标产量 = 450;
    if (liquid) r.肥料形态 = "液态肥";
    r.养分含量 = content_type_of(r.肥料形态);
    r.choice = 默认肥料(bank, "花生", r.养分含量, choice_soil(bank, "花生", plot));
    return r;
}

std::optional<double> cost_of(const BankContent& bank, const SoilRecord& plot,
                              const FormulaRequest& r) {
    const Json* catalogue = bank.catalogue(content_type_of(r.肥料形态));
    FormulaPlan plan = 计算施肥配方(formula_inputs(plot, r, bank), *catalogue);
    if (plan.stop) return std::nullopt;
    return priced_cost(bank, content_type_of(r.肥料形态), plan);
}

// Peanut is hurt by chloride: a plot that does not lack it is offered no chloride-bearing choice.
bool allowed(const BankContent& bank, const SoilRecord& plot, const std::string& type,
             const std::string& name) {
    return !avoids_chloride(bank, "花生", plot) || !carries_chloride(bank, type, name);
}

// Every combination of the priced fertilisers of the searched slots, each tried as hand picks.
// Nothing when the combinations are too many to try here.
struct Brute {
    std::optional<double> best;
    bool tried = false;
};
Brute brute_force(const BankContent& bank, const SoilRecord& plot, const FormulaRequest& given) {
    const std::string type = content_type_of(given.肥料形态);
    const auto& panel = fertilizer_panel();
    std::vector<std::size_t> slots;
    std::vector<std::vector<std::string>> lists;
    double combinations = 1;
    for (std::size_t s = 0; s < panel.size(); ++s) {
        if (!panel[s].nutrient) continue;
        if (given.kind == FormulaKind::快捷 && s < 3) continue;
        std::vector<std::string> priced;
        for (const auto& name : given.choice.panel[s].choices)
            if (fertilizer_price(bank, type, name) && allowed(bank, plot, type, name))
                priced.push_back(name);
        if (priced.empty()) continue;
        slots.push_back(s);
        lists.push_back(priced);
        combinations *= static_cast<double>(priced.size());
    }
    Brute out;
    if (combinations > 1000) return out;
    out.tried = true;
    out.best = cost_of(bank, plot, given);
    FormulaRequest r = given;
    r.人工选择 = true;
    std::vector<std::size_t> at(slots.size(), 0);
    while (true) {
        for (std::size_t i = 0; i < slots.size(); ++i)
            pick_fertilizer(r.choice, slots[i], lists[i][at[i]],
                            catalogue_content_text(bank, lists[i][at[i]], given.养分含量));
        if (auto c = cost_of(bank, plot, r); c && (!out.best || *c < *out.best)) out.best = c;
        std::size_t i = 0;
        while (i < at.size() && ++at[i] == lists[i].size()) at[i++] = 0;
        if (i == at.size()) break;
    }
    return out;
}

// Prices a random part of both catalogues, in yuan per kg or litre.
void random_prices(DataBank& bank, unsigned seed, double share) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    for (auto& [type, catalogue] : DataBankTesting::sections(bank)["肥料养分"].items())
        for (auto& [name, entry] : catalogue.items()) {
            entry.erase(kPriceKey);
            if (u(rng) < share) entry[kPriceKey] = std::round(u(rng) * 800) / 100 + 0.5;
        }
}

}  // namespace

// Random prices over both catalogues, every plot at three pH values, both kinds and both
// forms: the search finds the cost of the best of every combination, and its request gives
// that cost.
TEST(CheapestFormula, EqualsTryingEveryCombination) {
    for (const Json& source : {sendrilo::testing::engine_bank(), seed_bank()}) {
        int compared = 0;
        for (unsigned seed = 1; seed <= 8; ++seed) {
            DataBank bank{source};
            random_prices(bank, seed, 0.35 + 0.1 * (seed % 3));
            for (std::size_t i = 0; i < bank.records()->size(); ++i)
                for (const char* pH : {"5.2", "7.4", "8.6"}) {
                    Json stored = (*bank.records())[i];
                    stored["pH"] = std::stod(pH);
                    const SoilRecord plot = soil_record(stored);
                    for (FormulaKind kind : {FormulaKind::精准, FormulaKind::快捷})
                        for (bool liquid : {false, true}) {
                            const FormulaRequest given =
                                request_for(bank.content(), plot, kind, liquid);
                            const Brute brute = brute_force(bank.content(), plot, given);
                            if (!brute.tried) continue;
                            ++compared;
                            const CheapestFormula found = 最低成本配方(plot, given, bank.content());
                            const std::string where = "seed " + std::to_string(seed) + " plot " +
                                                      std::to_string(i) + " pH " + pH +
                                                      (liquid ? " L" : " kg") +
                                                      (kind == FormulaKind::快捷 ? " 快捷" : "");
                            ASSERT_EQ(brute.best.has_value(), found.元每公顷.has_value()) << where;
                            if (!brute.best) continue;
                            EXPECT_NEAR(*found.元每公顷, *brute.best, 1e-6) << where;
                            EXPECT_NEAR(*cost_of(bank.content(), plot, found.request),
                                        *found.元每公顷, 1e-6)
                                << where;
                            if (found.默认元每公顷) {
                                EXPECT_LE(*found.元每公顷, *found.默认元每公顷 + 1e-9) << where;
                            }
                        }
                }
        }
        EXPECT_GT(compared, 100);
    }
}

// Only the nitrogen slot priced, with a twin of its default at the same price: the default
// stays; given a dearer fertiliser, the first of the equally cheap in the list wins. The other
// slots keep their fertiliser and are named.
// Every fertiliser priced, so the five slots that give to one another offer their whole lists
// (thousands of combinations, beyond the test above): every combination of those five, the other
// slots as the search left them, costs no less than the search's choice.
TEST(CheapestFormula, NoCombinationOfTheFiveSlotsIsCheaper) {
    const std::size_t five[] = {panel_index(Nutrient::Ca), panel_index(Nutrient::N),
                                panel_index(Nutrient::P), panel_index(Nutrient::K),
                                panel_index(Nutrient::Mg)};
    int compared = 0;
    for (unsigned seed : {3u, 11u}) {
        DataBank bank{seed_bank()};
        random_prices(bank, seed, 1.0);
        for (std::size_t i = 0; i < 2; ++i)
            for (const auto& [kind, liquid, pH] :
                 {std::tuple{FormulaKind::精准, false, 5.2}, std::tuple{FormulaKind::精准, false, 8.4},
                  std::tuple{FormulaKind::精准, true, 6.5}, std::tuple{FormulaKind::快捷, false, 7.0}}) {
                Json stored = (*bank.records())[i];
                stored["pH"] = pH;
                const SoilRecord plot = soil_record(stored);
                const FormulaRequest given = request_for(bank.content(), plot, kind, liquid);
                const CheapestFormula found = 最低成本配方(plot, given, bank.content());
                ASSERT_TRUE(found.元每公顷.has_value());
                FormulaRequest r = found.request;
                r.人工选择 = true;
                std::vector<std::size_t> slots;
                for (std::size_t s : five)
                    if (kind == FormulaKind::精准 || s == five[0] || s == five[4]) slots.push_back(s);
                std::vector<std::size_t> at(slots.size(), 0);
                const std::string where = "seed " + std::to_string(seed) + " plot " +
                                          std::to_string(i) + " pH " + std::to_string(pH);
                while (true) {
                    bool offered = true;
                    for (std::size_t k = 0; k < slots.size(); ++k) {
                        const std::string& name = given.choice.panel[slots[k]].choices[at[k]];
                        offered = offered && allowed(bank.content(), plot, given.养分含量, name);
                        pick_fertilizer(
                            r.choice, slots[k], name,
                            catalogue_content_text(bank.content(), name, given.养分含量));
                    }
                    if (auto c = offered ? cost_of(bank.content(), plot, r) : std::nullopt) {
                        ASSERT_GE(*c, *found.元每公顷 - 1e-6) << where;
                        ++compared;
                    }
                    std::size_t k = 0;
                    while (k < at.size() && ++at[k] == given.choice.panel[slots[k]].choices.size())
                        at[k++] = 0;
                    if (k == at.size()) break;
                }
            }
    }
    EXPECT_GT(compared, 10000);
}

TEST(CheapestFormula, TiesKeepTheDefaultThenTheListOrder) {
    DataBank bank{sendrilo::testing::engine_bank()};
    Json& catalogue = DataBankTesting::sections(bank)["肥料养分"]["百分比(%)"];
    const SoilRecord plot = soil_record((*bank.records())[0]);
    const std::string first =
        request_for(bank.content(), plot, FormulaKind::精准, false).choice[Nutrient::N].肥料;
    ASSERT_FALSE(first.empty());
    catalogue[first + "乙"] = catalogue[first];
    random_prices(bank, 1, 0);
    catalogue[first][kPriceKey] = 2.0;
    catalogue[first + "乙"][kPriceKey] = 2.0;
    FormulaRequest given = request_for(bank.content(), plot, FormulaKind::精准, false);
    const auto& list = given.choice[Nutrient::N].choices;
    auto dearer = std::find_if(list.begin(), list.end(), [&](const std::string& n) {
        return n.find(first) == std::string::npos;
    });
    ASSERT_NE(dearer, list.end());
    catalogue[*dearer][kPriceKey] = 50.0;

    const CheapestFormula kept = 最低成本配方(plot, given, bank.content());
    EXPECT_FALSE(kept.changed);
    EXPECT_EQ(kept.request.choice[Nutrient::N].肥料, first);
    EXPECT_EQ(unpriced_slots_text(kept).rfind("无已计价的可选肥料：磷肥、钾肥、钙肥", 0), 0u)
        << unpriced_slots_text(kept);

    pick_fertilizer(given.choice, panel_index(Nutrient::N), *dearer,
                    catalogue_content_text(bank.content(), *dearer, given.养分含量));
    const CheapestFormula moved = 最低成本配方(plot, given, bank.content());
    EXPECT_TRUE(moved.changed);
    EXPECT_EQ(moved.request.choice[Nutrient::N].肥料, first);
    EXPECT_GT(*saving_per_mu(moved), 0);
    EXPECT_EQ(moved.request.choice[Nutrient::P].肥料, given.choice[Nutrient::P].肥料);
}

namespace {

// The engine bank with a liquid compound for the quick kind, every fertiliser of the form's
// catalogue dear (50 yuan) but for the prices given, and a plot short of N, P, K and S, with the
// calcium and magnesium given.
struct WorkedBank {
    DataBank bank{sendrilo::testing::engine_bank()};
    SoilRecord plot;

    WorkedBank(const std::map<std::string, double>& prices, bool liquid, double pH,
               double calcium = 12, double magnesium = 2) {
        Json& doc = DataBankTesting::sections(bank);
        doc["肥料养分"]["克/升"]["硫酸钾复合肥"] = Json{
            {"养分", {{"N", 150.0}, {"P₂O₅", 150.0}, {"K₂O", 150.0}}},
            {"酸碱性", "中性"}};
        Json& catalogue = doc["肥料养分"][liquid ? "克/升" : "百分比(%)"];
        for (auto& [name, entry] : catalogue.items()) {
            auto it = prices.find(name);
            entry[kPriceKey] = it == prices.end() ? 50.0 : it->second;
        }
        Json stored = (*bank.records())[0];
        for (const auto& [key, value] : std::map<std::string, double>{
                 {"氮", 20}, {"磷", 5}, {"钾", 40}, {"钙", calcium}, {"镁", magnesium}, {"硫", 5}, {"pH", pH}})
            stored[key] = value;
        plot = soil_record(stored);
    }
};

// A slot's own nutrient's content of a catalogue entry.
double own(const DataBank& bank, const std::string& type, const std::string& name, Nutrient n) {
    static const std::map<Nutrient, const char*> keys{
        {Nutrient::N, "N"}, {Nutrient::P, "P₂O₅"}, {Nutrient::K, "K₂O"},
        {Nutrient::Ca, "Ca"}, {Nutrient::Mg, "Mg"}, {Nutrient::S, "S"}};
    const Json& entry = (*bank.catalogue(type))[name]["养分"];
    return entry.value(keys.at(n), 0.0);
}

}  // namespace

// Worked cases where the cheapest choice is not what a slot-by-slot choice would take: a slot's
// `rival` costs less per unit of the slot's own nutrient, but `chosen` brings what another row
// would have to buy (a phosphate as the N fertiliser brings the P, a sulphate the S, a calcium
// magnesium phosphate the Mg and P), so the whole formula with it costs less. Both forms, both
// kinds.
TEST(CheapestFormula, WhatOneFertilizerBringsToAnotherRowDecides) {
    struct Worked {
        const char* what;
        bool liquid;
        FormulaKind kind;
        double pH, calcium, magnesium;  // soil values: 12 and 2 need neither
        std::map<std::string, double> prices;
        Nutrient slot;
        const char* chosen;
        const char* rival;
    } cases[] = {
        {"kg: diammonium phosphate brings the P", false, FormulaKind::精准, 6.5, 12, 2,
         {{"尿素", 7.0}, {"磷酸二铵", 3.0}}, Nutrient::N, "磷酸二铵", "尿素"},
        {"kg: potassium sulphate brings the S", false, FormulaKind::精准, 7.4, 12, 2,
         {{"氯化钾", 2.5}, {"硫酸钾", 2.6}}, Nutrient::K, "硫酸钾", "氯化钾"},
        {"L: ammonium polyphosphate brings the P", true, FormulaKind::精准, 6.5, 12, 2,
         {{"尿素硝铵溶液", 5.3}, {"聚磷酸铵溶液", 2.0}}, Nutrient::N, "聚磷酸铵溶液", "尿素硝铵溶液"},
        {"L: magnesium sulphate solution brings the S", true, FormulaKind::精准, 6.5, 12, 0.1,
         {{"液体镁肥", 4.0}, {"液体钾肥", 0.3}}, Nutrient::Mg, "液体镁肥", "液体钾肥"},
        {"kg quick: calcium magnesium phosphate brings the Mg and P", false, FormulaKind::快捷, 6.5,
         2, 0.1, {{"石膏", 1.0}, {"钙镁磷肥", 1.2}, {"硫酸钾复合肥", 3.0}}, Nutrient::Ca, "钙镁磷肥",
         "石膏"},
        {"L quick: magnesium sulphate solution brings the S", true, FormulaKind::快捷, 6.5, 12, 0.1,
         {{"液体镁肥", 3.8}, {"液体钾肥", 0.3}, {"硫酸钾复合肥", 3.0}}, Nutrient::Mg, "液体镁肥",
         "液体钾肥"},
    };
    for (const Worked& k : cases) {
        SCOPED_TRACE(k.what);
        WorkedBank w(k.prices, k.liquid, k.pH, k.calcium, k.magnesium);
        // The plot's default choice with the rival in the slot, as a slot-by-slot choice has it.
        FormulaRequest given = request_for(w.bank.content(), w.plot, k.kind, k.liquid);
        const std::string type = content_type_of(given.肥料形态);
        pick_fertilizer(given.choice, panel_index(k.slot), k.rival,
                        catalogue_content_text(w.bank.content(), k.rival, type));
        // Slot by slot, the rival is the cheaper source of the slot's nutrient.
        EXPECT_LT(k.prices.at(k.rival) / own(w.bank, type, k.rival, k.slot),
                  k.prices.at(k.chosen) / own(w.bank, type, k.chosen, k.slot));
        const CheapestFormula found = 最低成本配方(w.plot, given, w.bank.content());
        ASSERT_TRUE(found.元每公顷);
        EXPECT_EQ(found.request.choice[k.slot].肥料, k.chosen);
        EXPECT_TRUE(found.changed);
        FormulaRequest rival = found.request;
        pick_fertilizer(rival.choice, panel_index(k.slot), k.rival,
                        catalogue_content_text(w.bank.content(), k.rival, type));
        const auto rival_cost = cost_of(w.bank.content(), w.plot, rival);
        ASSERT_TRUE(rival_cost);
        EXPECT_GT(*rival_cost, *found.元每公顷 + 0.01);
    }
}

// A plot whose every candidate is unpriced keeps its choice and names every slot searched; a
// choice that stops is none, whether the given one stops (the search still finds one that does
// not) or every one does (nothing to choose).
TEST(CheapestFormula, UnpricedCandidatesAndStoppingChoices) {
    WorkedBank unpriced({}, false, 6.5);
    DataBankTesting::sections(unpriced.bank)["肥料养分"]["克/升"]["液体硫肥"][kPriceKey] = 1.0;
    for (auto& [name, entry] : DataBankTesting::sections(unpriced.bank)["肥料养分"]["百分比(%)"].items())
        entry.erase(kPriceKey);
    const FormulaRequest plain =
        request_for(unpriced.bank.content(), unpriced.plot, FormulaKind::精准, false);
    const CheapestFormula kept = 最低成本配方(unpriced.plot, plain, unpriced.bank.content());
    EXPECT_FALSE(kept.changed);
    EXPECT_EQ(kept.默认元每公顷, kept.元每公顷);
    EXPECT_EQ(unpriced_slots_text(kept),
              "无已计价的可选肥料：氮肥、磷肥、钾肥、钙肥、镁肥、硫肥、硼肥、钼肥、铁肥、锌肥、锰肥、铜肥");

    // The given nitrogen fertiliser's content names no N: its formula stops, a listed one's not.
    WorkedBank priced({{"尿素", 2.0}}, false, 6.5);
    FormulaRequest broken =
        request_for(priced.bank.content(), priced.plot, FormulaKind::精准, false);
    broken.choice[Nutrient::N].养分 = "K₂O:10";
    const CheapestFormula mended = 最低成本配方(priced.plot, broken, priced.bank.content());
    EXPECT_FALSE(mended.默认元每公顷);
    ASSERT_TRUE(mended.元每公顷);
    EXPECT_NE(mended.request.choice[Nutrient::N].养分, "K₂O:10");
    EXPECT_TRUE(cost_of(priced.bank.content(), priced.plot, mended.request));
    EXPECT_FALSE(saving_per_mu(mended));

    // The quick kind's compound is missing from the liquid catalogue: every choice stops.
    WorkedBank stops({{"液体镁肥", 1.0}}, true, 6.5);
    DataBankTesting::sections(stops.bank)["肥料养分"]["克/升"].erase("硫酸钾复合肥");
    const FormulaRequest quick =
        request_for(stops.bank.content(), stops.plot, FormulaKind::快捷, true);
    const CheapestFormula none = 最低成本配方(stops.plot, quick, stops.bank.content());
    EXPECT_FALSE(none.默认元每公顷);
    EXPECT_FALSE(none.元每公顷);
    EXPECT_FALSE(none.changed);
    EXPECT_EQ(cheapest_json(none)["节省元每亩"], Json(nullptr));
}

// The searches made ahead on a second thread are those made when each plot is asked, in the
// order given; a plot asked out of that order (or twice) is searched when asked.
TEST(CheapestFormula, BatchSearchedAheadEqualsSearchedWhenAsked) {
    DataBank bank{seed_bank()};
    random_prices(bank, 3, 0.6);
    const RecordTable& records = *bank.records();
    const PlotRequest plain = [&](SoilRecord& record) {
        record.地点[6] += "#";  // a request may change the record: the batch must see it
        return request_for(bank.content(), record, FormulaKind::精准, false);
    };
    std::vector<std::size_t> order;
    for (std::size_t i = records.size(); i-- > 0;) order.push_back(i);
    CheapestBatch when_asked(plain, bank.content(), {});
    CheapestBatch ahead(plain, bank.content(), {});
    const PlotRequest asked = when_asked.requests(), early = ahead.requests(order);
    auto same = [&](std::size_t i) {
        SoilRecord a = soil_record(records[i]), b = a;
        const FormulaRequest ra = asked(a), rb = early(b);
        EXPECT_EQ(b, a);
        EXPECT_EQ(cheapest_json(*ahead.last()), cheapest_json(*when_asked.last())) << i;
        EXPECT_EQ(rb.choice.panel, ra.choice.panel) << i;
    };
    for (std::size_t n = 0; n < order.size(); ++n) same(order[n]);
    same(order.front());  // past the end of the order
    CheapestBatch broken(plain, bank.content(), {});
    const PlotRequest out_of_order = broken.requests(order);
    SoilRecord a = soil_record(records[order[1]]), b = a;
    EXPECT_EQ(out_of_order(b).choice.panel, asked(a).choice.panel);
}

// One cache across plots, kinds, forms, hand picks and kept slots gives what a fresh cache gives.
TEST(CheapestFormula, ACacheSharedByManyRequestsChangesNoResult) {
    DataBank bank{seed_bank()};
    random_prices(bank, 5, 0.7);
    CheapestCache shared;
    std::array<bool, 13> keep_nitrogen{};
    keep_nitrogen[panel_index(Nutrient::N)] = true;
    int compared = 0;
    for (bool liquid : {false, true})
        for (std::size_t i = 0; i < bank.records()->size(); ++i)
            for (FormulaKind kind : {FormulaKind::精准, FormulaKind::快捷})
                for (const auto& fixed : {std::array<bool, 13>{}, keep_nitrogen})
                    for (bool picked : {false, true}) {
                        const SoilRecord plot = soil_record((*bank.records())[i]);
                        FormulaRequest r = request_for(bank.content(), plot, kind, liquid);
                        if (picked) {  // the last of the boron list, as a hand pick
                            const auto& list = r.choice[Nutrient::B].choices;
                            if (list.empty()) continue;
                            pick_fertilizer(
                                r.choice, panel_index(Nutrient::B), list.back(),
                                catalogue_content_text(bank.content(), list.back(), r.养分含量));
                        }
                        const CheapestFormula a = 最低成本配方(plot, r, bank.content(), fixed, &shared);
                        const CheapestFormula b = 最低成本配方(plot, r, bank.content(), fixed);
                        EXPECT_EQ(cheapest_json(a), cheapest_json(b)) << i;
                        EXPECT_EQ(a.request.choice.panel, b.request.choice.panel) << i;
                        EXPECT_EQ(a.无已计价, b.无已计价) << i;
                        ++compared;
                    }
    EXPECT_GT(compared, 40);
}
