/*
 * Checks how record values become the texts shown for a location, and how combo_value gathers the
 * distinct 省 texts from a record table in order of first appearance.
 */
#include "core/model/locations.h"

#include <gtest/gtest.h>

namespace sendrilo {
namespace {

TEST(ComboValue, DistinctProvincesInOrderOfFirstAppearance) {
    // The fourth record has no 省 and puts the empty text in third place, so the final "" adds
    // nothing; 12.0 and 12 stay apart because their texts differ.
    Json records = Json::parse(R"([
        {"省": "山东省", "地块": "甲"},
        {"省": "河北省"},
        {"省": "山东省"},
        {"地块": "没有省"},
        {"省": 12.0},
        {"省": 12},
        {"省": ""}
    ])");
    // A missing key and "" are one empty value; numbers show as their number text.
    EXPECT_EQ(combo_value(RecordTable::of_json(records)),
              (std::vector<std::string>{"山东省", "河北省", "", "12.0", "12"}));
}

TEST(ComboValue, NotAListGivesNothing) {
    EXPECT_TRUE(combo_value(RecordTable::of_json(Json::object())).empty());
    EXPECT_TRUE(combo_value(RecordTable::of_json(Json::array())).empty());
}

TEST(LocationText, ValuesAsTheWindowShowsThem) {
    Json record = Json::parse(R"({"地块": 12.0, "村": "张庄", "屯": 3, "乡": 0.1})");
    EXPECT_EQ(location_text(record, "地块"), "12.0");
    EXPECT_EQ(location_text(record, "村"), "张庄");
    EXPECT_EQ(location_text(record, "屯"), "3");
    EXPECT_EQ(location_text(record, "乡"), "0.1");
    EXPECT_EQ(location_text(record, "省"), "");
    // A value that is not an object reads like a record lacking the level.
    EXPECT_EQ(location_text(Json("不是记录"), "省"), "");
}

}  // namespace
}  // namespace sendrilo
