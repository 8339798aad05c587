/*
 * Checks the in-memory work form: which fields a crop gets, what they contain at first, and how
 * text turns into numbers. The last test opens a complete work window on a fixture and compares
 * the request read from its form with the one built without a window. That comparison ties the two
 * sources of default values together, so a default changed in one place has to be changed in the
 * other.
 */
#include "core/presenters/work_form.h"

#include <gtest/gtest.h>

#include "core/presenters/formula.h"
#include "core/presenters/work_window_open.h"
#include "work_fixture.h"

using namespace sendrilo;

using Names = std::vector<std::string>;

TEST(WorkForm, FieldsOfAPeanutWindowAndTheirInitialContents) {
    // The crop given to the constructor decides which soil fields exist: peanut has 有效钴 but not
    // 有效硅, and maize has them the other way round.
    MemoryForm form("花生");
    EXPECT_TRUE(form.has_field("有效钴"));
    EXPECT_FALSE(form.has_field("有效硅"));
    EXPECT_TRUE(MemoryForm("玉米").has_field("有效硅"));
    EXPECT_FALSE(MemoryForm("玉米").has_field("有效钴"));

    // The whole list is compared, order and repeated first entry included, so removing the
    // duplicate would fail here.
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
    EXPECT_EQ(form.text("有效氮"), "45.0");
    form.set_text("有效氮", "");
    // An empty field yields no number rather than 0, so callers can tell a missing value from a
    // measured zero. Surrounding spaces are accepted, as in " -12 ", but trailing letters make the
    // whole text invalid.
    EXPECT_FALSE(form.number("有效氮"));
    form.set_text("有效氮", " -12 ");
    EXPECT_EQ(form.number("有效氮"), -12.0);
    form.set_text("有效氮", "12mg");
    EXPECT_FALSE(form.number("有效氮"));
    // A field the window lacks reads empty and ignores writes.
    form.set_text("有效硅", "3");
    EXPECT_EQ(form.text("有效硅"), "");
}

// The command line and the batch start from fresh_request(): it must be what a window freshly
// opened for the crop sends.
TEST(WorkForm, AFreshWindowSendsTheFreshRequest) {
    for (const std::string crop : {"花生", "马铃薯", "甘蔗", "苹果", ""}) {
        for (FormulaKind kind : {FormulaKind::精准, FormulaKind::快捷}) {
            SCOPED_TRACE(crop);
            sendrilo::testing::WorkFixture f;
            // The crop must be set before the window opens, since opening fills the form for the
            // current crop.
            f.state.current_crop = crop;
            work_window_open(f.w);
            // The fertilizer form is taken from the opened window itself, so its default is
            // compared too and not assumed.
            const FormulaRequest shown = form_request(f.w, kind, crop, f.form.text("肥料形态"));
            const FormulaRequest fresh = fresh_request(crop, kind);
            // Comparing member by member makes a failure show which default differs.
            EXPECT_EQ(fresh.kind, shown.kind);
            EXPECT_EQ(fresh.作物, shown.作物);
            EXPECT_EQ(fresh.肥料形态, shown.肥料形态);
            EXPECT_EQ(fresh.养分含量, shown.养分含量);
            EXPECT_EQ(fresh.目标产量, shown.目标产量);
            EXPECT_EQ(fresh.行穴距, shown.行穴距);
            EXPECT_EQ(fresh.人工选择, shown.人工选择);
        }
    }
}
