/*
 * Checks the in-memory work form: which fields a crop's window has, what they hold at the start,
 * and how text and numbers convert. The crop passed to the constructor decides the soil fields, so
 * 花生 has 有效钴 and 玉米 has 有效硅, but not the other way round.
 */
#include "core/presenters/work_form.h"

#include <gtest/gtest.h>

using namespace sendrilo;

using Names = std::vector<std::string>;

TEST(WorkForm, FieldsOfAPeanutWindowAndTheirInitialContents) {
    MemoryForm form("花生");
    EXPECT_TRUE(form.has_field("有效钴"));
    EXPECT_FALSE(form.has_field("有效硅"));
    EXPECT_TRUE(MemoryForm("玉米").has_field("有效硅"));
    EXPECT_FALSE(MemoryForm("玉米").has_field("有效钴"));

    // The repeated "0.4,0.12" is expected: choices keep their order and their duplicates.
    EXPECT_EQ(form.choices("行穴距"), (Names{"0.4,0.12", "0.4,0.12", "0.45,0.10", "0.45,0.12"}));
    EXPECT_EQ(form.text("行穴距"), "0.4,0.12");
    EXPECT_EQ(form.choices("肥料形态"), (Names{"固态肥", "液态肥"}));
    EXPECT_EQ(form.text("肥料形态"), "固态肥");
    EXPECT_EQ(form.choices("养分含量"), (Names{"百分比(%)", "克/升"}));
    EXPECT_EQ(form.text("养分含量"), "百分比(%)");
    EXPECT_EQ(form.choices("特种肥料"),
              (Names{"ARC菌剂", "根瘤菌", "硫酸钴", "氯化钴", "硅肥", "无"}));

    for (const auto& p : fertilizer_panel()) {
        EXPECT_EQ(form.text(p.combo), "") << p.combo;
        EXPECT_EQ(form.text(p.content), "") << p.content;
    }
    for (const auto& s : crop_soil_values("花生")) {
        EXPECT_EQ(form.text(s.field), "0.0") << s.field;
        EXPECT_EQ(form.number(s.field), 0.0) << s.field;
        EXPECT_EQ(form.colour(s.field), "black") << s.field;
    }
    for (const char* level : {"省", "市", "县", "乡", "村", "屯", "地块", "当前记录"}) {
        EXPECT_EQ(form.text(level), "") << level;
        EXPECT_TRUE(form.choices(level).empty()) << level;
    }
}

TEST(WorkForm, NumericFieldsReadAndWrite) {
    MemoryForm form;
    form.set_number("有效氮", 45.0);
    // Whole numbers are written with one decimal, so 45 reads back as "45.0".
    EXPECT_EQ(form.text("有效氮"), "45.0");
    form.set_text("有效氮", "");
    EXPECT_FALSE(form.number("有效氮"));
    form.set_text("有效氮", " -12 ");
    // Blanks around a number are ignored, but a trailing unit as in "12mg" makes the whole text no
    // number instead of 12.
    EXPECT_EQ(form.number("有效氮"), -12.0);
    form.set_text("有效氮", "12mg");
    EXPECT_FALSE(form.number("有效氮"));
    // A field the window lacks reads empty and ignores writes.
    form.set_text("有效硅", "3");
    EXPECT_EQ(form.text("有效硅"), "");
}
