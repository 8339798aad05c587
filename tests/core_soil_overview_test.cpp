// The soil overview's statistics on small tables of records with known answers.

#include <gtest/gtest.h>

#include <numeric>

#include "core/formula/soil_overview.h"

using namespace sendrilo;

namespace {

Json record(std::initializer_list<std::pair<const char*, Json>> values) {
    Json r = Json::object();
    for (const auto& [k, v] : values) r[k] = v;
    return r;
}

std::vector<std::size_t> all(const Json& records) {
    std::vector<std::size_t> p(records.size());
    std::iota(p.begin(), p.end(), 0);
    return p;
}

const SoilValueOverview& named(const std::vector<SoilValueOverview>& o, const std::string& name) {
    for (const auto& v : o)
        if (v.名称 == name) return v;
    throw std::runtime_error("no " + name);
}

Json thresholds() {
    return Json{
        {"碱解氮", 90.0}, {"有效磷", 20.0}, {"有效钾", 100.0}, {"有机质", 15.0}, {"pH", 6.0}};
}

// The statistics over records written as JSON.
std::vector<SoilValueOverview> overview(const Json& records,
                                        const std::vector<std::size_t>& positions,
                                        const Json* thresholds, const std::string& crop) {
    return 土壤概况统计(RecordTable::of_json(records), positions, thresholds, crop);
}

}  // namespace

TEST(SoilOverview, CountsSharesMissingValuesAndNamesTexts) {
    // 磷: 10 and 12 below 20, 25 above; "<0.1" is a detection limit under 20, so low too; one
    // record lacks the key, one holds the 0 of an emptied field, one an empty text. "18.5" as
    // text reads as a number. "未测" is no result.
    Json records = Json::array({
        record({{"磷", 10.0}, {"氮", 95.0}, {"钾", "<0.1"}}),
        record({{"磷", 25.0}, {"氮", 80.0}, {"钾", 120.0}}),
        record({{"磷", "<0.1"}, {"氮", -70.0}, {"钾", "<0.1"}}),
        record({{"氮", 90.0}, {"钾", "未测"}}),
        record({{"磷", 12.0}, {"氮", 0.0}, {"钾", ""}}),
        record({{"磷", 0.0}, {"氮", "88"}, {"钾", 99.0}}),
        record({{"磷", ""}, {"氮", "  "}, {"钾", 101.0}}),
        record({{"磷", "18.5"}, {"氮", 100.0}, {"钾", 100.0}}),
    });
    Json t = thresholds();
    auto o = overview(records, all(records), &t, "花生");

    struct Case {
        const char* name;
        std::size_t missing, below;
        double share, min, median, max;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        // 10, 12, 18.5, 25: the even median is the mean of the middle two
        {"有效磷", 3, 4, 4.0 / 5, 10, 15.25, 25, {}},
        // 95, 80, |-70|, 90, 88, 100; 90 is not strictly below 90
        {"碱解氮", 2, 3, 3.0 / 6, 70, 89, 100, {}},
        // 120, 99, 101, 100 and two limits under 100: texts named once each
        {"速效钾", 2, 3, 3.0 / 6, 99, 100.5, 120, {"未测"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& v = named(o, c.name);
        EXPECT_EQ(v.总数, 8u);
        EXPECT_EQ(v.缺失, c.missing);
        ASSERT_TRUE(v.低于临界 && v.比例 && v.最小 && v.中位 && v.最大);
        EXPECT_EQ(*v.低于临界, c.below);
        EXPECT_DOUBLE_EQ(*v.比例, c.share);
        EXPECT_DOUBLE_EQ(*v.最小, c.min);
        EXPECT_DOUBLE_EQ(*v.中位, c.median);
        EXPECT_DOUBLE_EQ(*v.最大, c.max);
        EXPECT_EQ(v.文本, c.texts);
        std::size_t binned = 0;
        for (const auto& b : v.分布) binned += b.count;
        EXPECT_EQ(binned + v.检出限, v.valued());
    }
    EXPECT_EQ(deficiency_label(named(o, "有效磷")), "4/5，缺失3");
    EXPECT_EQ(missing_values_text(named(o, "速效钾")), "2（“未测”）");
    EXPECT_EQ(share_text(named(o, "有效磷").比例), "80.0%");

    // Most short first; values the crop has no critical value for are left out.
    auto sorted = by_deficiency(o);
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0]->名称, "有效磷");
    EXPECT_EQ(sorted[1]->名称, "碱解氮");
    EXPECT_EQ(sorted[2]->名称, "速效钾");
}

TEST(SoilOverview, FollowsTheWindowsFieldsAndComparesOnlyTheNutrients) {
    Json records = Json::array({record({{"有机质", 10.0}, {"pH", 4.8}, {"钴", 0.05}, {"硅", 50.0}}),
                                record({{"有机质", 20.0}, {"pH", 5.0}}), record({{"pH", 7.0}}),
                                record({{"pH", 8.5}}), record({{"pH", 9.1}})});
    Json t = thresholds();
    t["有效钴"] = 0.1;
    t["有效硅"] = 100.0;
    auto o = overview(records, all(records), &t, "花生");
    std::vector<std::string> names;
    for (const auto& v : o) names.push_back(v.名称);
    EXPECT_EQ(names,
              (std::vector<std::string>{"碱解氮", "有效磷", "速效钾", "交换性钙", "交换性镁", "有效硫",
                                        "有效硼", "有效钼", "有效铁", "有效锌", "有效铜", "有效锰",
                                        "氯离子", "有效钴", "有机质", "pH值"}));
    EXPECT_EQ(named(o, "交换性钙").单位, "cmol/kg");
    EXPECT_EQ(named(o, "有效钴").低于临界, 1u);
    // A critical value for organic matter or pH in the data bank is not a shortage line.
    for (const char* name : {"有机质", "pH值"}) {
        EXPECT_FALSE(named(o, name).临界值) << name;
        EXPECT_FALSE(named(o, name).比例) << name;
    }
    // No critical value under the key: no share, but the spread still shows.
    EXPECT_FALSE(named(o, "交换性钙").临界值);
    // pH bands: 4.8 strongly acid; 5.0 acid; 7.0 neutral; 8.5 and 9.1 strongly alkaline.
    std::vector<std::size_t> counts;
    for (const auto& b : named(o, "pH值").酸碱度) counts.push_back(b.count);
    EXPECT_EQ(counts, (std::vector<std::size_t>{1, 1, 1, 0, 2}));

    // Other crops have silicon in place of cobalt.
    auto other = overview(records, all(records), &t, "玉米");
    EXPECT_EQ(other[13].名称, "有效硅");
    EXPECT_EQ(other[13].低于临界, 1u);
}

TEST(SoilOverview, CountsOnlyTheSelectedPlots) {
    Json records = Json::array(
        {record({{"磷", 10.0}}), record({{"磷", 30.0}}), record({{"磷", 5.0}}), record({})});
    Json t = thresholds();
    auto v = named(overview(records, {1, 2}, &t, "花生"), "有效磷");
    EXPECT_EQ(v.总数, 2u);
    EXPECT_EQ(v.低于临界, 1u);
    EXPECT_DOUBLE_EQ(*v.最小, 5);
}

TEST(SoilOverview, EmptySelectionAndNoCriticalValuesGiveNothingToDraw) {
    Json records = Json::array({record({{"磷", 10.0}})});
    Json t = thresholds();
    for (const auto& v : overview(records, {}, &t, "花生")) {
        EXPECT_EQ(v.总数, 0u);
        EXPECT_FALSE(v.比例) << v.名称;
        EXPECT_FALSE(v.中位) << v.名称;
        EXPECT_TRUE(v.分布.empty()) << v.名称;
    }
    EXPECT_TRUE(by_deficiency(overview(records, {}, &t, "花生")).empty());
    // A crop without critical values: the spread, no shares.
    auto none = overview(records, {0}, nullptr, "花生");
    EXPECT_TRUE(by_deficiency(none).empty());
    EXPECT_DOUBLE_EQ(*named(none, "有效磷").中位, 10);
}

TEST(SoilOverview, HistogramBinsHaveRoundEdgesAndHoldEveryValue) {
    struct Case {
        std::vector<double> values;
        double width;
    };
    const Case cases[] = {
        {{3, 7, 11, 15, 19, 21, 30, 42}, 10},  // at least 5 bins: 39 / 5 rounds up to 10
        {{6.6, 6.61, 6.62}, 0.005},            // a narrow spread still gets round edges
        {{5, 5, 5}, 0},                        // all equal: one bin
    };
    for (const auto& c : cases) {
        Json records = Json::array();
        for (double v : c.values) records.push_back(record({{"磷", v}}));
        auto v = named(overview(records, all(records), nullptr, "花生"), "有效磷");
        ASSERT_FALSE(v.分布.empty());
        std::size_t binned = 0;
        for (const auto& b : v.分布) binned += b.count;
        EXPECT_EQ(binned, c.values.size());
        EXPECT_LE(v.分布.front().from, c.values.front());
        EXPECT_GE(v.分布.back().to, c.values.back());
        EXPECT_GT(v.分布.back().count, 0u);  // no empty bin past the maximum
        if (c.width > 0) {
            EXPECT_GT(v.分布.front().to, c.values.front());
        }
        EXPECT_NEAR(v.分布.front().to - v.分布.front().from, c.width, 1e-9);
    }
}

TEST(SoilOverview, SelectionTextNamesTheLocationOrAllPlots) {
    EXPECT_EQ(location_choice_text({"", "", "", "", "", "", ""}), "全部地块");
    EXPECT_EQ(location_choice_text({"山东省", "", "莒南县", "", "东山村", "", ""}), "山东省 莒南县 东山村");
}
