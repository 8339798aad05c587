#include "core/formula/base_formulas.h"

#include <gtest/gtest.h>

#include "bank_testing.h"
#include "core/model/nutrient_text.h"
#include "engine_fixture.h"

using namespace sendrilo;
using sendrilo::testing::engine_bank;

TEST(BaseFormulas, SolidAndLiquidForms) {
    for (const char* solid : {"固态肥", "固体肥", "颗粒肥", "粉状肥"})
        EXPECT_TRUE(is_solid_form(solid));
    for (const char* liquid : {"液态肥", "水溶肥", "", "固态肥 "})
        EXPECT_FALSE(is_solid_form(liquid));
}

TEST(BaseFormulas, NeedsKeepIntegerZeroAndRoundToThreeDecimals) {
    AppState s;
    test_document(s) = Json::parse(R"j({"作物养分": {"花生": {"氮(N)": 3.5, "磷(P₂O₅)": 1.2,
        "钾(K₂O)": 0, "钙(Ca)": 0.0, "硼(B)": 0.0037}, "空": {}}})j");
    auto needs = 养分需要量(s.bank.content(), "花生", 500.0);
    ASSERT_TRUE(needs);
    EXPECT_EQ(value_text((*needs)[Nutrient::N]), "262.5");
    EXPECT_EQ(value_text((*needs)[Nutrient::P]), "90.0");
    EXPECT_EQ(value_text((*needs)[Nutrient::K]), "0");   // stored 0 gives the integer 0
    EXPECT_EQ(value_text((*needs)[Nutrient::Ca]), "0");  // 0.0 as well
    EXPECT_EQ(value_text((*needs)[Nutrient::B]),
              "0.278");  // 75 × 0.0037 = 0.2775 on its binary value
    EXPECT_EQ(value_text((*needs)[Nutrient::Co]), "0");  // absent keys
    EXPECT_EQ(value_text((*needs)[Nutrient::Si]), "0");

    auto zero_yield = 养分需要量(s.bank.content(), "花生", 0.0);
    EXPECT_EQ(value_text((*zero_yield)[Nutrient::N]), "0.0");
    EXPECT_FALSE(养分需要量(s.bank.content(), "大豆", 500));
    EXPECT_FALSE(养分需要量(s.bank.content(), "空", 500));
    EXPECT_FALSE(养分需要量(BankContent{}, "花生", 500));
}

TEST(BaseFormulas, SoilSupply) {
    // 60 mg/kg in a plough layer of 20 cm at 1.2 g/cm³ (coefficient 2.4), corrected by 0.55.
    EXPECT_NEAR(土壤供肥(60.0, 10 * (20.0 / 100) * 1.2, 0.55), 79.2, 1e-9);
    EXPECT_EQ(土壤供肥(0, 2.4, 0.55), 0.0);
}

TEST(BaseFormulas, HolesPerArea) {
    struct Case {
        const char* spacing;
        long long per_mu, per_hectare;
        double row = 0.4;
    } cases[] = {
        {"0.4,0.12", 13888, 208333},
        {"0.12,0.4", 13888, 208333},
        {"0.45,0.10", 14814, 222222, 0.45},
        {"0.10,0.45", 14814, 222222, 0.45},
        {"0.45,0.12", 12345, 185185, 0.45},
        {"", 13888, 208333},
        {"0.5", 13888, 208333},
        {"行距", 13888, 208333},
        {"-0.4,-0.12", 13888, 208333},
        {"0.5 0.2 0.1", 6666, 100000, 0.5},  // only the first two numbers count
        {"50,.2", 6, 100, 50},               // ".2" reads as 2
    };
    for (const auto& c : cases) {
        auto h = 单位面积穴数(c.spacing);
        ASSERT_TRUE(h) << c.spacing;
        EXPECT_EQ(h->亩穴数, c.per_mu) << c.spacing;
        EXPECT_EQ(h->公顷穴数, c.per_hectare) << c.spacing;
        EXPECT_EQ(h->行距, c.row) << c.spacing;
    }
    EXPECT_FALSE(单位面积穴数("0.4,0"));
    EXPECT_FALSE(单位面积穴数("0,0"));
}

TEST(BaseFormulas, ApplicationText) {
    struct Case {
        double amount;
        const char* form;
        long long holes;
        const char* text;
    } cases[] = {
        {1000.0, "固态肥", 208333, "尿素(N:46.0)\n1000.0㎏/公顷(66.667㎏/亩, 40.0g/m, 4.8g/穴)"},
        {6.0, "固态肥", 150000, "尿素(N:46.0)\n6.0㎏/公顷(0.4㎏/亩, 0.24g/m, 0.04g/穴)"},
        {0.0001, "固态肥", 150000, "尿素(N:46.0)\n0.0㎏/公顷(0.0㎏/亩, 0.0g/m)"},
        {1000.0, "固态肥", 0, "尿素(N:46.0)\n1000.0㎏/公顷(66.667㎏/亩, 40.0g/m)"},
        {123.456789, "液态肥", 208333,
         "尿素(N:46.0)\n123.46升/公顷(8.23升/亩, 4.938毫升/m, 0.593毫升/穴)"},
        {0.0001, "液态肥", 150000, "尿素(N:46.0)\n0.0升/公顷(0.0升/亩, 0.0毫升/m)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(需肥量("尿素", "N:46.0", c.amount, c.form, c.holes), c.text) << c.amount;
    // Per metre along rows 0.5 m apart: 20,000 m of row per hectare.
    EXPECT_EQ(需肥量("尿素", "N:46.0", 1000.0, "固态肥", 100000, 0.5),
              "尿素(N:46.0)\n1000.0㎏/公顷(66.667㎏/亩, 50.0g/m, 10.0g/穴)");
    EXPECT_EQ(需肥量("尿素", "N:46.0", 0.0), "");
    EXPECT_EQ(需肥量("尿素", "N:46.0", -5.0), "");
    // Defaults: solid, 150000 holes.
    EXPECT_EQ(需肥量("硼砂", "B:10.0", 6.0),
              "硼砂(B:10.0)\n6.0㎏/公顷(0.4㎏/亩, 0.24g/m, 0.04g/穴)");
}

TEST(BaseFormulas, UreaPhosphateByPH) {
    Json catalogue = Json::parse(R"j({"磷酸脲": {"养分": {"N": 17.0, "P₂O₅": 44.0}}})j");
    struct Case {
        double pH;
        const char* text;
        double P, N;
    } cases[] = {
        {8.0, "磷酸脲(N:17.0,P₂O₅:44.0)\n75.0㎏/公顷(5.0㎏/亩)", 75.0 * 0.44, 75.0 * 0.17},
        {8.6, "磷酸脲(N:17.0,P₂O₅:44.0)\n97.5㎏/公顷(6.5㎏/亩)", 97.5 * 0.44, 97.5 * 0.17},
        {9.0, "磷酸脲(N:17.0,P₂O₅:44.0)\n112.5㎏/公顷(7.5㎏/亩)", 112.5 * 0.44, 112.5 * 0.17},
        {7.99, "", 0, 0},
    };
    for (const auto& c : cases) {
        auto r = 添加磷酸脲(c.pH, catalogue);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->text, c.text);
        EXPECT_DOUBLE_EQ(r->磷, c.P);
        EXPECT_DOUBLE_EQ(r->氮, c.N);
    }
}

TEST(BaseFormulas, UreaPhosphateFallbacksAndFractions) {
    // Only "磷酸尿": the text is still headed 磷酸脲; fractions of 1 or less stay as they are;
    // a later key with the letter overrides an earlier one.
    Json only_old_name = Json::parse(
        R"j({"磷酸脲": {"酸碱性": "酸性"}, "磷酸尿": {"养分": {"N": 0.17, "P₂O₅": 0.3, "PN": 50}}})j");
    auto r = 添加磷酸脲(8.0, only_old_name);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text, "磷酸脲(N:0.17,P₂O₅:0.3,PN:50)\n75.0㎏/公顷(5.0㎏/亩)");
    EXPECT_DOUBLE_EQ(r->磷, 37.5);  // "PN": 50 % of 75.0 kg, for both
    EXPECT_DOUBLE_EQ(r->氮, 37.5);

    // Neither entry: fine below pH 8.0, nothing to compute from it above.
    Json none = Json::parse(R"j({"尿素": {"养分": {"N": 46.0}}})j");
    auto below = 添加磷酸脲(7.9, none);
    ASSERT_TRUE(below);
    EXPECT_EQ(below->text, "");
    EXPECT_EQ(below->磷, 0.0);
    EXPECT_FALSE(添加磷酸脲(8.0, none));
}
