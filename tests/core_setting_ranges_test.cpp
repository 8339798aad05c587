/*
 * Pins the permitted range of stored numbers and the wording of a refusal. A range is found by the
 * kind of setting and a key; the first test checks values against it, the second the texts made
 * from it. A change to a limit has to be followed here, because the cases sit right at or close to
 * the ends.
 */
#include "core/model/setting_ranges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace sendrilo;

// Both ends belong to the range: 土壤容重 takes 0.8 and 2.0 and refuses 0.79. NaN and infinity are
// refused, and so is a finite but absurd 1e308.
TEST(SettingRanges, EveryStoredNumberHasItsRange) {
    using K = SettingKind;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    struct Case {
        K kind;
        // What the key means depends on the kind: the coefficient's name for 系数, the content type
        // for 含量, and nothing for 单价.
        const char* key;
        double value;
        bool ok;
    } cases[] = {
        {K::系数, "土壤容重", 1.2, true},      {K::系数, "土壤容重", 0.8, true},
        {K::系数, "土壤容重", 2.0, true},      {K::系数, "土壤容重", 0.79, false},
        {K::系数, "土壤容重", -5, false},      {K::系数, "耕层厚度", 20, true},
        {K::系数, "耕层厚度", 0.2, false},     {K::系数, "耕层厚度", 200, false},
        {K::系数, "根瘤菌供氮比", 0, true},    {K::系数, "根瘤菌供氮比", 1, true},
        {K::系数, "根瘤菌供氮比", 1e308, false}, {K::系数, "校正系数", 0.55, true},
        {K::系数, "校正系数", -0.1, false},    {K::系数, "氮肥利用率", 0.5, true},
        {K::系数, "钙肥利用率", 1.5, false},   {K::系数, "钾肥利用率", nan, false},
        {K::需求, "钙(Ca)", 2.85, true},       {K::需求, "硼(B)", 0, true},
        {K::需求, "钙(Ca)", -1, false},        {K::需求, "氮(N)", 1e308, false},
        {K::临界值, "pH", 6.5, true},          {K::临界值, "pH", 15, false},
        {K::临界值, "有效磷", 1e6, true},      {K::临界值, "有效磷", -1, false},
        {K::单价, "", 2.6, true},              {K::单价, "", -1, false},
        {K::单价, "", inf, false},             {K::含量, "百分比(%)", 100, true},
        {K::含量, "百分比(%)", 150, false},    {K::含量, "克/升", 470, true},
        {K::含量, "克/升", -1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(in_setting_range(c.kind, c.key, c.value), c.ok) << c.key << " " << c.value;
}

TEST(SettingRanges, TheMessageNamesTheSettingTheValueAndTheRange) {
    // An empty text means that the value lies within its range.
    EXPECT_EQ(setting_range_error(SettingKind::系数, "土壤容重", 1.2, "土壤容重"), "");
    EXPECT_EQ(setting_range_error(SettingKind::系数, "土壤容重", -5.0, "土壤容重"),
              "“土壤容重”的值-5.0超出范围：应在0.8～2 g/cm³之间（耕地土壤容重一般为0.8～2.0 "
              "g/cm³）。");
    // A range without an upper end is worded as "not less than", since there is no second number
    // to print.
    EXPECT_EQ(range_text(*setting_range(SettingKind::临界值, "有效硼")), "不小于0");
    EXPECT_EQ(range_text(*setting_range(SettingKind::系数, "氮肥利用率")), "0～1");
    // Every coefficient the settings window shows has a row of its own.
    for (const char* key : {"耕层厚度", "土壤容重", "根瘤菌供氮比", "校正系数", "氮肥利用率",
                            "磷肥利用率", "钾肥利用率", "钙肥利用率"}) {
        const SettingRange* r = setting_range(SettingKind::系数, key);
        // Stops the test here on a missing row, because the lines below read through the pointer.
        ASSERT_NE(r, nullptr) << key;
        // The key must be the one asked for; a row shared by several coefficients would not pass.
        EXPECT_EQ(r->key, key);
        EXPECT_FALSE(r->reason.empty());
    }
}
