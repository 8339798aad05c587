// The cheapest choice of fertilisers checked against trying every combination.

#include "core/cheapest_formula.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "core/base_formulas.h"
#include "core/fertilizer_price.h"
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

FormulaRequest request_for(const DataBank& bank, const SoilRecord& plot, FormulaKind kind,
                           bool liquid) {
    FormulaRequest r;
    r.kind = kind;
    r.目标产量 = 450;
    if (liquid) r.肥料形态 = "液态肥";
    r.养分含量 = content_type_of(r.肥料形态);
    r.choice = 默认肥料(bank, "花生", r.养分含量, plot.pH.reading().value_or(6.0));
    return r;
}

std::optional<double> cost_of(const DataBank& bank, const SoilRecord& plot,
                              const FormulaRequest& r) {
    const Json* catalogue = bank.catalogue(content_type_of(r.肥料形态));
    FormulaPlan plan = 计算施肥配方(formula_inputs(plot, r, bank), *catalogue);
    if (plan.stop) return std::nullopt;
    return priced_cost(bank, content_type_of(r.肥料形态), plan);
}

// Every combination of the priced fertilisers of the searched slots, each tried as hand picks.
// Nothing when the combinations are too many to try here.
struct Brute {
    std::optional<double> best;
    bool tried = false;
};
Brute brute_force(const DataBank& bank, const SoilRecord& plot, const FormulaRequest& given) {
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
            if (fertilizer_price(bank, type, name)) priced.push_back(name);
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
            pick_fertiliser(r.choice, slots[i], lists[i][at[i]],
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
                            const FormulaRequest given = request_for(bank, plot, kind, liquid);
                            const Brute brute = brute_force(bank, plot, given);
                            if (!brute.tried) continue;
                            ++compared;
                            const CheapestFormula found = 最低成本配方(plot, given, bank);
                            const std::string where = "seed " + std::to_string(seed) + " plot " +
                                                      std::to_string(i) + " pH " + pH +
                                                      (liquid ? " L" : " kg") +
                                                      (kind == FormulaKind::快捷 ? " 快捷" : "");
                            ASSERT_EQ(brute.best.has_value(), found.元每公顷.has_value()) << where;
                            if (!brute.best) continue;
                            EXPECT_NEAR(*found.元每公顷, *brute.best, 1e-6) << where;
                            EXPECT_NEAR(*cost_of(bank, plot, found.request), *found.元每公顷, 1e-6)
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
TEST(CheapestFormula, TiesKeepTheDefaultThenTheListOrder) {
    DataBank bank{sendrilo::testing::engine_bank()};
    Json& catalogue = DataBankTesting::sections(bank)["肥料养分"]["百分比(%)"];
    const SoilRecord plot = soil_record((*bank.records())[0]);
    const std::string first =
        request_for(bank, plot, FormulaKind::精准, false).choice[Nutrient::N].肥料;
    ASSERT_FALSE(first.empty());
    catalogue[first + "乙"] = catalogue[first];
    random_prices(bank, 1, 0);
    catalogue[first][kPriceKey] = 2.0;
    catalogue[first + "乙"][kPriceKey] = 2.0;
    FormulaRequest given = request_for(bank, plot, FormulaKind::精准, false);
    const auto& list = given.choice[Nutrient::N].choices;
    auto dearer = std::find_if(list.begin(), list.end(), [&](const std::string& n) {
        return n.find(first) == std::string::npos;
    });
    ASSERT_NE(dearer, list.end());
    catalogue[*dearer][kPriceKey] = 50.0;

    const CheapestFormula kept = 最低成本配方(plot, given, bank);
    EXPECT_FALSE(kept.changed);
    EXPECT_EQ(kept.request.choice[Nutrient::N].肥料, first);
    EXPECT_EQ(unpriced_slots_text(kept).rfind("无已计价的可选肥料：磷肥、钾肥、钙肥", 0), 0u)
        << unpriced_slots_text(kept);

    pick_fertiliser(given.choice, panel_index(Nutrient::N), *dearer,
                    catalogue_content_text(bank, *dearer, given.养分含量));
    const CheapestFormula moved = 最低成本配方(plot, given, bank);
    EXPECT_TRUE(moved.changed);
    EXPECT_EQ(moved.request.choice[Nutrient::N].肥料, first);
    EXPECT_GT(*saving_per_mu(moved), 0);
    EXPECT_EQ(moved.request.choice[Nutrient::P].肥料, given.choice[Nutrient::P].肥料);
}
