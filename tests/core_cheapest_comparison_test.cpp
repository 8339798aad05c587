// The window's comparison of the default and the cheapest choice: rows paired by fertiliser type,
// totals and texts from plain rows; then over the engine's small data bank, what the window asks
// for and what "采用" writes.

#include "core/presenters/cheapest_comparison.h"

#include <gtest/gtest.h>

#include <map>

#include "core/formula/base_formulas.h"
#include "core/formula/fertilizer_price.h"
#include "core/presenters/fertilizer_choice.h"
#include "core/presenters/fertilizer_panel.h"
#include "core/presenters/formula.h"
#include "core/presenters/record_display.h"
#include "engine_fixture.h"

using namespace sendrilo;

namespace {

using Cells = std::vector<std::vector<std::string>>;

PriceOf prices(std::map<std::string, double> list) {
    return [list](const std::string& name) -> std::optional<double> {
        auto it = list.find(name);
        if (it == list.end()) return std::nullopt;
        return it->second;
    };
}

FormulaAmount kg(const char* type, const char* name, double per_hectare) {
    return {type, name, per_hectare, false, false};
}

}  // namespace

// The cheaper phosphate brings the nitrogen, so the cheapest side plans no nitrogen row; the
// manure is left out; an unpriced fertiliser shows so and counts nothing; the saving is the
// difference of the priced rows, per mu and per hectare.
TEST(CheapestComparison, PairsRowsByTypeAndSaysTheSaving) {
    const std::vector<FormulaAmount> given{{"有机肥", "有机肥", 15000, false, true},
                                           kg("钙肥", "石膏", 300), kg("氮肥", "尿素", 150),
                                           kg("磷肥", "过磷酸钙", 600), kg("硫肥", "硫磺", 30)};
    const std::vector<FormulaAmount> cheapest{{"有机肥", "有机肥", 15000, false, true},
                                              kg("钙肥", "石膏", 300), kg("磷肥", "磷酸二铵", 195),
                                              kg("硫肥", "硫磺", 30)};
    const auto c = compare_rows(&given, &cheapest,
                                prices({{"尿素", 2.0}, {"过磷酸钙", 0.8}, {"磷酸二铵", 3.0},
                                        {"硫磺", 1.5}}));
    // Default 300 + 480 + 45 = 825 yuan/ha, cheapest 585 + 45 = 630: 195 yuan/ha, 13 per mu.
    ASSERT_TRUE(c.default_total && c.cheapest_total);
    EXPECT_DOUBLE_EQ(*c.default_total, 55.0);
    EXPECT_DOUBLE_EQ(*c.cheapest_total, 42.0);
    EXPECT_EQ(c.saving, "每亩节省 13.0 元，每公顷节省 195.0 元");
    const Cells expected{
        {"肥料类型", "默认选择", "用量(公斤/亩)", "成本(元/亩)", "最低成本选择", "用量(公斤/亩)",
         "成本(元/亩)"},
        {"钙肥", "石膏", "20.0", "未计价", "石膏", "20.0", "未计价"},
        {"氮肥", "尿素", "10.0", "20.0", "", "", ""},
        {"磷肥", "过磷酸钙", "40.0", "32.0", "磷酸二铵", "13.0", "39.0"},
        {"硫肥", "硫磺", "2.0", "3.0", "硫磺", "2.0", "3.0"},
        {"合计", "", "", "55.0", "", "", "42.0"}};
    EXPECT_EQ(comparison_cells(c), expected);
    std::vector<bool> changed;
    for (const auto& r : c.rows) changed.push_back(r.changed);
    EXPECT_EQ(changed, (std::vector<bool>{false, true, true, false}));
}

// A side whose formula stops, litres, a row only the cheapest side plans, no saving at all.
TEST(CheapestComparison, SidesWithoutAFormulaAndNoSaving) {
    const std::vector<FormulaAmount> liquid{{"钾肥", "液体钾肥", 45, true, false}};
    const std::vector<FormulaAmount> with_sulphur{{"钾肥", "液体钾肥", 45, true, false},
                                                  {"硫肥", "液体硫肥", 15, true, false}};
    const auto price = prices({{"液体钾肥", 4.0}, {"液体硫肥", 1.0}});
    struct Case {
        const char* what;
        const std::vector<FormulaAmount>* given;
        const std::vector<FormulaAmount>* cheapest;
        std::string saving;
        std::vector<std::string> last_row, total;
    } cases[] = {
        {"same", &liquid, &liquid, "按当前单价，默认选择已是最低成本。",
         {"钾肥", "液体钾肥", "3.0", "12.0", "液体钾肥", "3.0", "12.0"},
         {"合计", "", "", "12.0", "", "", "12.0"}},
        {"default stops", nullptr, &with_sulphur, "默认选择算不出配方；最低成本选择每亩约 13.0 元。",
         {"硫肥", "", "", "", "液体硫肥", "1.0", "1.0"},
         {"合计", "", "", "算不出配方", "", "", "13.0"}},
        {"cheapest stops", &liquid, nullptr, "",
         {"钾肥", "液体钾肥", "3.0", "12.0", "", "", ""},
         {"合计", "", "", "12.0", "", "", "算不出配方"}},
    };
    for (const Case& k : cases) {
        const auto c = compare_rows(k.given, k.cheapest, price);
        const Cells cells = comparison_cells(c);
        EXPECT_EQ(c.saving, k.saving) << k.what;
        EXPECT_EQ(cells[0][2], "用量(升/亩)") << k.what;
        EXPECT_EQ(cells[cells.size() - 2], k.last_row) << k.what;
        EXPECT_EQ(cells.back(), k.total) << k.what;
    }
}

namespace {

// The engine bank with a few prices, its first plot shown in a work window over a MemoryForm.
struct Priced : sendrilo::testing::Engine {
    explicit Priced(std::map<std::string, double> list = {{"尿素", 9.0},
                                                          {"硫酸铵", 1.0},
                                                          {"磷酸二铵", 3.2},
                                                          {"过磷酸钙", 0.9},
                                                          {"钙镁磷肥", 0.8},
                                                          {"氯化钾", 3.0},
                                                          {"硫酸钾", 3.6},
                                                          {"石膏", 0.4},
                                                          {"硝酸钙", 2.0}}) {
        for (const auto& [name, price] : list) catalogue()[name][kPriceKey] = price;
        show_record(w, 0);
        set_target_yields(form, state.current_crop);
        set_changed(state, false);
    }
};

}  // namespace

// The window's comparison searches every slot but those still showing a hand pick; "采用" shows
// the cheapest choice in the panel and writes the document the formula button writes for that
// panel, its cost line naming the saving.
TEST(CheapestComparison, AdoptingWritesTheFormulaButtonsDocument) {
    Priced e;
    const CheapestComparison c = compare_cheapest(e.w, FormulaKind::精准);
    ASSERT_EQ(c.message, "");
    ASSERT_TRUE(c.result.changed);
    EXPECT_TRUE(e.docs.documents.empty());
    adopt_cheapest(e.w, c);
    ASSERT_EQ(e.docs.documents.size(), 1u);
    const FormulaDocument adopted = e.docs.documents[0];
    for (std::size_t s = 0; s < fertilizer_panel().size(); ++s)
        EXPECT_EQ(e.form.text(fertilizer_panel()[s].combo), c.result.request.choice.panel[s].肥料);
    ASSERT_TRUE(adopted.成本 && adopted.成本->节省元每亩);
    EXPECT_NEAR(*adopted.成本->节省元每亩, *saving_per_mu(c.result), 1e-9);
    EXPECT_NEAR(adopted.成本->元每亩, *c.cheapest_total, 1e-9);
    EXPECT_NE(cost_paragraph(*adopted.成本).find("按当前单价的最低成本选择"), std::string::npos);

    // The same panel as hand picks through the button: the same table.
    Priced by_hand;
    show_choice(by_hand.w, c.result.request.choice);
    by_hand.w.人工选择 = true;
    精准配方(by_hand.w);
    ASSERT_EQ(by_hand.docs.documents.size(), 1u);
    EXPECT_EQ(by_hand.docs.documents[0].data_list, adopted.data_list);

    // A nitrogen fertiliser picked by hand, still shown, stays; once overwritten it is searched.
    Priced picked;
    const std::string cheap = c.result.request.choice[Nutrient::N].肥料;
    const std::string dear = cheap == "尿素" ? "硫酸铵" : "尿素";
    picked.form.set_text("氮肥", dear);
    panel_pick(picked.w, fertilizer_panel()[panel_index(Nutrient::N)]);
    const auto kept = compare_cheapest(picked.w, FormulaKind::精准);
    EXPECT_EQ(kept.result.request.choice[Nutrient::N].肥料, dear);
    EXPECT_GT(*kept.cheapest_total, *c.cheapest_total);
    // Another priced one of the list, written over the pick: no longer the user's. (An unpriced
    // one would count nothing and be kept as the cheapest.)
    std::string other;
    for (const auto& name : picked.form.choices("氮肥"))
        if (name != cheap && name != dear &&
            fertilizer_price(picked.state.bank.content(), "百分比(%)", name))
            other = name;
    ASSERT_FALSE(other.empty());
    picked.form.set_text("氮肥", other);
    picked.form.set_text("N_有效",
                         catalogue_content_text(picked.state.bank.content(), other, "百分比(%)"));
    const auto searched = compare_cheapest(picked.w, FormulaKind::精准);
    ASSERT_TRUE(searched.cheapest_total);
    EXPECT_NEAR(*searched.cheapest_total, *c.cheapest_total, 1e-9);
}

// What stands in place of a comparison: no price at all, none for this plot's fertilisers, a
// formula that stops whatever is chosen. Nothing is adopted then, and nothing was changed.
TEST(CheapestComparison, SaysWhyThereIsNothingToAdopt) {
    struct Case {
        const char* what;
        std::map<std::string, double> prices;
        bool liquid_priced;
        const char* yield;
        std::string message;
    } cases[] = {
        {"no price", {}, false, "300", "数据库中没有任何肥料单价，无法选出省钱配方；请先在“设置”中填写肥料单价。"},
        {"only liquids priced", {}, true, "300",
         "该地块配方所用的肥料和可选的肥料都没有单价，无法选出省钱配方。"},
        {"stops", {{"尿素", 2.5}}, false, "多", "配方计算终止："},
    };
    for (const Case& k : cases) {
        Priced e(k.prices);
        if (k.liquid_priced) e.bank()["肥料养分"]["克/升"]["液体钾肥"][kPriceKey] = 4.0;
        e.form.set_text("目标产量", k.yield);
        const Json before = e.bank().json();
        const auto c = compare_cheapest(e.w, FormulaKind::快捷);
        EXPECT_EQ(c.message.rfind(k.message, 0), 0u) << k.what << ": " << c.message;
        EXPECT_GT(c.message.size(), k.message.size() - 1) << k.what;
        EXPECT_EQ(e.bank(), before) << k.what;
        EXPECT_FALSE(e.state.bank.changed()) << k.what;
    }
}
