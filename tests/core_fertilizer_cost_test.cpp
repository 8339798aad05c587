// The cost of whole formulas on the engine's data bank, worked out from the amounts the
// documents show, and its paragraph in the formula document.

#include "core/formula/fertilizer_cost.h"

#include <gtest/gtest.h>

#include "commands/price_edit.h"
#include "core/formula/fertilizer_price.h"
#include "core/model/nutrient_text.h"
#include "core/presenters/fertilizer_choice.h"
#include "core/presenters/fertilizer_panel.h"
#include "core/presenters/formula.h"
#include "core/presenters/record_display.h"
#include "documents/formula_docx.h"
#include "docx_reading.h"
#include "engine_fixture.h"

using namespace sendrilo;
using sendrilo::testing::Engine;

namespace {

void price(Engine& e, const char* name, double yuan, const char* type = "百分比(%)") {
    ASSERT_EQ(set_fertilizer_price(e.state, type, name, yuan), "") << name;
}

const FormulaDocument& run(Engine& e, long long record, int kind, bool liquid = false,
                           const char* extra = nullptr) {
    set_target_yields(e.form, "花生");
    show_record(e.w, record);
    if (extra) {
        e.form.set_text("特种肥料", extra);
        choose_special_fertilizer(e.w);
    }
    if (liquid) {
        e.form.set_text("肥料形态", "液态肥");
        choose_fertilizer_form(e.w);
        e.form.set_text("磷肥", "聚磷酸铵溶液");
        panel_pick(e.w, *panel_slot("磷肥"));
    }
    if (kind == 0)
        精准配方(e.w);
    else
        快捷配方(e.w);
    EXPECT_EQ(e.docs.documents.size(), 1u);
    return e.docs.documents.back();
}

std::vector<std::string> texts(const std::string& docx) {
    pugi::xml_document doc;
    EXPECT_TRUE(docx_reading::parse(doc, docx, "word/document.xml"));
    std::vector<std::string> out;
    for (auto n : doc.child("w:document").child("w:body").children())
        out.push_back(std::string(n.name()) == "w:p" ? docx_reading::paragraph_text(n) : "<表>");
    return out;
}

}  // namespace

// The amounts per hectare are those of the documents' rows (SolidPreciseWithDefaultFertilisers
// and its neighbours in the formula tests); the expected sums are worked from them by hand.
TEST(FormulaCost, WorkedCases) {
    struct Case {
        const char* name;
        long long record;
        int kind;
        bool liquid;
        std::vector<std::tuple<const char*, double, const char*>> prices;
        double per_hectare;
        std::vector<std::string> unpriced;
    };
    const Case cases[] = {
        // 尿素 975.47 kg × 2.6
        {"one priced",
         0,
         0,
         false,
         {{"尿素", 2.6, "百分比(%)"}},
         2536.22,
         {"硫酸钾", "钙镁磷肥", "硼砂", "硫酸锌", "硫酸铜"}},
        // + 硫酸钾 163.33 × 4 + 钙镁磷肥 1930.46 × 1.2 + 硼砂 1.35 × 12 + 硫酸锌 3.06 × 8
        //   + 硫酸铜 0.05 × 30
        {"all priced",
         0,
         0,
         false,
         {{"尿素", 2.6, "百分比(%)"},
          {"硫酸钾", 4, "百分比(%)"},
          {"钙镁磷肥", 1.2, "百分比(%)"},
          {"硼砂", 12, "百分比(%)"},
          {"硫酸锌", 8, "百分比(%)"},
          {"硫酸铜", 30, "百分比(%)"}},
         2536.22 + 653.32 + 2316.55 + 16.2 + 24.48 + 1.5,
         {}},
        // Litres of the liquid catalogue; the solid 尿素's price does not count.
        // 尿素硝铵溶液 467.1 L × 3 + 液体锌肥 5.7 L × 20
        {"liquid",
         0,
         0,
         true,
         {{"尿素", 2.6, "百分比(%)"}, {"尿素硝铵溶液", 3, "克/升"}, {"液体锌肥", 20, "克/升"}},
         1401.3 + 114.0,
         {"聚磷酸铵溶液", "液体钾肥", "螯合钙", "液体镁肥", "液体硼肥"}},
        // The compound's row: 硫酸钾复合肥 2137.0 kg × 3.2; 磷酸脲 97.5 kg × 5; the cobalt
        // row is priced by the cobalt fertiliser, not by the whole list "根瘤菌,硫酸钴".
        {"quick",
         1,
         1,
         false,
         {{"硫酸钾复合肥", 3.2, "百分比(%)"},
          {"磷酸脲", 5, "百分比(%)"},
          {"根瘤菌", 99, "百分比(%)"}},
         6838.4 + 487.5,
         {"硼砂", "钼酸铵", "硫酸亚铁", "硫酸锌"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e;
        for (const auto& [name, yuan, type] : c.prices) price(e, name, yuan, type);
        const bool quick = std::string(c.name) == "quick";
        const FormulaDocument& doc = run(e, c.record, c.kind, c.liquid, quick ? "硫酸钴" : nullptr);
        ASSERT_TRUE(doc.成本);
        // The documents show amounts to 0.01: the cost of the exact amounts is within half of
        // that per row, times the price, of the hand sums.
        double slack = 0;
        for (const auto& p : c.prices) slack += 0.005 * std::get<1>(p);
        EXPECT_NEAR(doc.成本->元每公顷, c.per_hectare, slack);
        EXPECT_NEAR(doc.成本->元每亩, c.per_hectare / 15, slack / 15);
        std::vector<std::string> unpriced = c.unpriced;
        if (quick) unpriced.push_back("硫酸钴");
        EXPECT_EQ(doc.成本->未计价, unpriced);
        // Organic manure is in every one of these formulas and never counts.
        EXPECT_EQ(doc.用量.front().type, "有机肥");
    }
}

// A data bank without prices: no cost, and the document of old. With prices, a formula none of
// whose fertilisers has one (the quick kind's compound alone, say) does not cost 0: unknown.
TEST(FormulaCost, NothingPricedIsNoCostWithoutPricesAndUnknownWithThem) {
    const FormulaDocumentInfo info{"花生Sendrilo", "V3.0", "2026年1月5日8时3分9秒"};
    {
        Engine e;
        const FormulaDocument& doc = run(e, 0, 0);
        EXPECT_FALSE(doc.成本);
        EXPECT_EQ(cost_json(doc.成本), Json(nullptr));
        FormulaDocument bare = doc;
        bare.用量.clear();
        EXPECT_EQ(
            docx_reading::part(compose_formula_document(doc, info).to_bytes(), "word/document.xml"),
            docx_reading::part(compose_formula_document(bare, info).to_bytes(),
                               "word/document.xml"));
    }
    Engine e;
    price(e, "氯化钾", 3.0);  // priced, but not in this formula
    const FormulaDocument& doc = run(e, 1, 1);
    ASSERT_TRUE(doc.成本);
    EXPECT_FALSE(doc.成本->已计价);
    const auto shown = texts(compose_formula_document(doc, info).to_bytes());
    ASSERT_GE(shown.size(), 5u);
    EXPECT_EQ(shown[4], "肥料成本：未知（未计价：" + name_list(doc.成本->未计价) + "）");
    EXPECT_EQ(doc.成本->未计价.front(), "硫酸钾复合肥");
    const Json json = cost_json(doc.成本);
    EXPECT_EQ(json["元每亩"], Json(nullptr));
    EXPECT_EQ(json["未计价"], Json(doc.成本->未计价));
}

TEST(FormulaCost, DocumentParagraphAfterTheTableInWholeYuan) {
    Engine e;
    price(e, "尿素", 2.6);
    FormulaDocument doc = run(e, 0, 0);
    const FormulaDocumentInfo info{"花生Sendrilo", "V3.0", "2026年1月5日8时3分9秒"};
    auto shown = texts(compose_formula_document(doc, info).to_bytes());
    // Title, heading, yield line, table, cost, then the method's heading.
    ASSERT_GE(shown.size(), 6u);
    EXPECT_EQ(shown[3], "<表>");
    EXPECT_EQ(
        shown[4],
        "已计价肥料成本：约 169 元/亩（未计价：硫酸钾、钙镁磷肥、硼砂、硫酸锌、硫酸铜）");
    EXPECT_EQ(shown[5], "二、施肥方法");

    struct Rounding {
        double per_hectare;
        const char* text;
    };
    for (const auto& r : {Rounding{2536.22, "肥料成本：约 169 元/亩（2536 元/公顷）"},
                          Rounding{22.5, "肥料成本：约 2 元/亩（22 元/公顷）"},
                          Rounding{7.5, "肥料成本：约 0 元/亩（8 元/公顷）"}}) {
        FormulaCost cost{r.per_hectare, r.per_hectare / 15, {}};
        EXPECT_EQ(cost_paragraph(cost), r.text);
    }
    EXPECT_EQ(cost_json(FormulaCost{2536.2222, 169.0814, {"硫酸钾"}}),
              Json::parse(R"({"元每亩": 169.08, "元每公顷": 2536.22, "未计价": ["硫酸钾"]})"));
}
