/*
 * Checks how one cell of a soil table is judged as a number, a detection limit, missing or
 * questionable. Texts go through classify_soil_text with a context that carries the column's unit
 * and comma settings, number cells through classify_soil_number with an optional factor. Both give
 * back a SoilText, whose stored() is the JSON value meant for the record. Whether a comma is a
 * decimal sign can't be told from one cell, so uses_decimal_comma looks at a set of texts
 * together.
 */
#include "core/model/soil_value_text.h"

#include <gtest/gtest.h>

using namespace sendrilo;

namespace {

// The lookup result is dereferenced without a check, so pass a key that has an entry, such as 磷 or
// pH.
const SoilValueInfo& info(const char* key) {
    return *soil_value_by_key(key);
}

using K = SoilTextKind;

}  // namespace

TEST(SoilValueText, ClassifiesCellTextsAsLabsWriteThem) {
    SoilTextContext plain;
    SoilTextContext commas;
    commas.decimal_comma = true;
    SoilTextContext percent;  // 有机质 in %: ×10 to g/kg
    percent.percent_unit = true;
    // The factor applies with or without the sign: "1.25%" and "1.25" both give 12.5. The range is
    // tested after conversion, so 9.5% passes as 95 while 120% becomes 1200 and is questionable.
    percent.factor = 10;
    struct Case {
        const char* text;
        const char* key;
        // A reference, so the contexts must be declared before the table and outlive it.
        const SoilTextContext& context;
        K kind;
        double number;     // Number
        const char* why;   // Questionable: part of the reason
    } cases[] = {
        {"23.5", "磷", plain, K::Number, 23.5, ""},
        {" 23.5 ", "磷", plain, K::Number, 23.5, ""},
        {"５．４", "pH", plain, K::Number, 5.4, ""},
        {"5。4", "pH", plain, K::Number, 5.4, ""},
        {"22.8a", "磷", plain, K::Number, 22.8, ""},
        {"22.8 ab", "磷", plain, K::Number, 22.8, ""},
        {"0.39±0.02", "硼", plain, K::Number, 0.39, ""},
        {"0.39 ± 0.02b", "硼", plain, K::Number, 0.39, ""},
        {"1.25%", "有机质", percent, K::Number, 12.5, ""},
        {"1.25", "有机质", percent, K::Number, 12.5, ""},
        {"1,230", "钾", plain, K::Number, 1230, ""},
        {"145*", "钾", plain, K::Number, 145, ""},
        {"145＊＊", "钾", plain, K::Number, 145, ""},
        {"42,6", "磷", commas, K::Number, 42.6, ""},
        {"0", "磷", plain, K::Number, 0, ""},
        {"<0.05", "钼", plain, K::DetectionLimit, 0, ""},
        {"＜0.05", "钼", plain, K::DetectionLimit, 0, ""},
        {"≤0.1", "钼", plain, K::DetectionLimit, 0, ""},
        {"ND", "钼", plain, K::DetectionLimit, 0, ""},
        {"n.d.", "钼", plain, K::DetectionLimit, 0, ""},
        {"未检出", "钼", plain, K::DetectionLimit, 0, ""},
        {"痕量", "钼", plain, K::DetectionLimit, 0, ""},
        {"", "磷", plain, K::Missing, 0, ""},
        {"　", "磷", plain, K::Missing, 0, ""},
        {"—", "磷", plain, K::Missing, 0, ""},
        {"－", "磷", plain, K::Missing, 0, ""},
        {"--", "磷", plain, K::Missing, 0, ""},
        {"/", "磷", plain, K::Missing, 0, ""},
        {"#DIV/0!", "磷", plain, K::Missing, 0, ""},
        {"#VALUE!", "磷", plain, K::Missing, 0, ""},
        {"#N/A", "磷", plain, K::Missing, 0, ""},
        {"1O4", "磷", plain, K::Questionable, 0, "字母“O”"},
        {"7.9.", "pH", plain, K::Questionable, 0, "小数点不止一个"},
        {"61", "pH", plain, K::Questionable, 0, "0–14"},
        {"0", "pH", plain, K::Questionable, 0, "为 0"},
        {"-3", "磷", plain, K::Questionable, 0, "0–500 mg/kg"},
        {"612", "磷", plain, K::Questionable, 0, "0–500 mg/kg"},
        {"1.25%", "磷", plain, K::Questionable, 0, "%"},
        {"42,6", "磷", plain, K::Questionable, 0, "逗号"},
        {"<-1", "钼", plain, K::Questionable, 0, "检出限"},
        {"5 4", "磷", plain, K::Questionable, 0, "不是数值"},
        {"偏高", "磷", plain, K::Questionable, 0, "不是数值"},
        {"9.5%", "有机质", percent, K::Number, 95, ""},
        {"120%", "有机质", percent, K::Questionable, 0, "换算后为 1200"},
    };
    for (const auto& c : cases) {
        const SoilText r = classify_soil_text(c.text, info(c.key), c.context);
        EXPECT_EQ(r.kind, c.kind) << c.text << " for " << c.key << ": " << r.why;
        if (c.kind == K::Number) {
            EXPECT_DOUBLE_EQ(r.number, c.number) << c.text;
            EXPECT_EQ(r.stored(), Json(c.number)) << c.text;
        }
        if (c.kind == K::DetectionLimit) {
            // Compared with r.text rather than the cell's own text, so a tidied spelling would
            // pass here too. The limit stays text in the record and does not turn into a number.
            EXPECT_EQ(r.stored(), Json(r.text)) << c.text;
        }
        if (c.kind == K::Missing || c.kind == K::Questionable) {
            EXPECT_EQ(r.stored(), Json("")) << c.text;  // stored empty, never 0
        }
        if (c.kind == K::Questionable) {
            EXPECT_NE(r.why.find(c.why), std::string::npos) << c.text << ": " << r.why;
        }
    }
}

TEST(SoilValueText, NumberCellsAreCheckedAgainstTheRangeInTheRecordUnit) {
    EXPECT_EQ(classify_soil_number(6.5, info("pH")).kind, K::Number);
    EXPECT_EQ(classify_soil_number(61, info("pH")).kind, K::Questionable);
    // 交换性钙 given in mg/kg: 2004 mg/kg ÷ 200.4 is 10 cmol/kg, plausible; unconverted it is not.
    EXPECT_EQ(classify_soil_number(2004, info("钙")).kind, K::Questionable);
    // The factor multiplies before the range is tested; 1 / 200.4 is already rounded, so the
    // product is compared with a tolerance.
    const SoilText ca = classify_soil_number(2004, info("钙"), 1 / 200.4);
    EXPECT_EQ(ca.kind, K::Number);
    EXPECT_NEAR(ca.number, 10, 1e-12);
    EXPECT_EQ(plausible_range_text(info("磷")), "0–500 mg/kg");
    EXPECT_EQ(plausible_range_text(info("pH")), "0–14");
}

TEST(SoilValueText, DecimalCommaOnlyWhenTheTableWritesNoPoint) {
    using V = std::vector<std::string_view>;
    // One digit after the comma can't be a thousands group. The empty text and the plain "18"
    // don't speak against a decimal comma.
    EXPECT_TRUE(uses_decimal_comma(V{"42,6", "5,4", "", "18"}));
    // Three digits follow the comma, but a thousands group would not follow a lone 0, so this is
    // 0.39.
    EXPECT_TRUE(uses_decimal_comma(V{"0,390"}));
    // A single point in the table is enough to rule the decimal comma out.
    EXPECT_FALSE(uses_decimal_comma(V{"42,6", "5.4"}));
    EXPECT_FALSE(uses_decimal_comma(V{"1,230", "2,450"}));  // thousands
    EXPECT_FALSE(uses_decimal_comma(V{"12", "ND"}));
}
