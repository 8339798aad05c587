#include "core/model/fertilizer_content.h"

#include <gtest/gtest.h>

#include "core/model/nutrient_text.h"

using namespace sendrilo;

namespace {

// The content map written out with each value's number text, to see int 0 against 0.0.
std::string shown(const Json& map) {
    std::string out;
    for (auto it = map.begin(); it != map.end(); ++it)
        out += (out.empty() ? "" : "|") + it.key() + "=" + value_text(it.value());
    return out;
}

}  // namespace

TEST(FertilizerContent, ParsesSeparatorsRoundingAndUnreadableValues) {
    struct Case {
        const char* text;
        const char* form;
        const char* map;
    } cases[] = {
        {"N:46.0,P₂O₅:0.0", "固态肥", "N=0.46|P₂O₅=0.0"},
        {"N:46.0,P₂O₅:0.0", "液态肥", "N=46.0|P₂O₅=0.0"},
        {"N：46，P₂O₅：12；K₂O：8", "固态肥", "N=0.46|P₂O₅=0.12|K₂O=0.08"},
        {"N:12.5,P₂O₅:20.5,K₂O:0.5,S:0.3", "固态肥", "N=0.12|P₂O₅=0.2|K₂O=0.01|S=0.0"},
        {"N:12.345", "液态肥", "N=12.35"},  // 12.345 lies above the half on its binary value
        {"N:46%,B", "固态肥", "N=0|B=0"},
        {"", "固态肥", "=0"},
        {"N:1,K₂O:2,N:3", "液态肥", "N=3.0|K₂O=2.0"},  // first place, last value
        // A known nutrient is read under its symbol however it was typed; others stay as typed.
        {"N:46:9, P₂O₅: 12 ", "固态肥", "N=0.46|P₂O₅=0.12"},
        {"n:5,p2o5:12,k2o:50,Na:3", "固态肥", "N=0.05|P₂O₅=0.12|K₂O=0.5|Na=0.03"},
    };
    for (const auto& c : cases) EXPECT_EQ(shown(f_content(c.text, c.form)), c.map) << c.text;
}

TEST(FertilizerContent, PicksContentsByLetterTests) {
    auto pick = [](const char* text) { return 肥料养分含量(f_content(text, "液态肥")); };
    ContentVector v =
        pick("N:46.0,P₂O₅:12.0,K₂O:8.0,Ca:5,Mg:4,S:3,Mn:2,Fe:1,Zn:6,Cu:7,B:9,Co:10,Mo:11,Cl:12");
    ContentVector expected{};
    for (auto [n, value] : {std::pair{Nutrient::N, 46.0},
                            {Nutrient::P, 12.0},
                            {Nutrient::K, 8.0},
                            {Nutrient::Ca, 5.0},
                            {Nutrient::Mg, 4.0},
                            {Nutrient::S, 3.0},
                            {Nutrient::Mn, 2.0},
                            {Nutrient::Fe, 1.0},
                            {Nutrient::Zn, 6.0},
                            {Nutrient::Cu, 7.0},
                            {Nutrient::B, 9.0},
                            {Nutrient::Co, 10.0},
                            {Nutrient::Mo, 11.0},
                            {Nutrient::Cl, 12.0}})
        expected[n] = value;
    EXPECT_EQ(v, expected);

    EXPECT_EQ(pick("N:10,Ni:5")[Nutrient::N], 0);  // nickel hides nitrogen
    EXPECT_EQ(pick("S:10,Si:5")[Nutrient::S], 0);  // silicon hides sulphur
    EXPECT_EQ(pick("S:10,Si:5")[Nutrient::Si], 5);
    EXPECT_EQ(pick("Na:10")[Nutrient::N], 0);  // the test holds through "Na", the key "N" is absent
    EXPECT_EQ(pick("SiO₂:20")[Nutrient::Si], 0);
    EXPECT_EQ(pick("SiO₂:20")[Nutrient::S], 0);
    EXPECT_EQ(pick("N:5, P₂O₅:10")[Nutrient::P], 10);  // a typed blank hides nothing
    EXPECT_EQ(pick("k2o:8")[Nutrient::K], 8);
    EXPECT_EQ(pick("Ca:5")[Nutrient::Co], 0);
    EXPECT_EQ(pick(""), ContentVector{});
}
