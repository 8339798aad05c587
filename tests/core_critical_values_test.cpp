/*
 * Drives the window through an in-memory form to check how typed fields become the soil inputs of
 * a formula, and how a crop's critical values are looked up, stored and put on display. The values
 * sit in the data bank under 临界养分, then the current crop, then a key, so changing
 * state.current_crop changes what a lookup finds. The menu command show_critical_values works as a
 * toggle on w.threshold: one call replaces the record on the form with the critical values, the
 * next brings the record back.
 */
#include "core/presenters/critical_values.h"

#include <gtest/gtest.h>

#include "bank_testing.h"
#include "core/presenters/formula.h"
#include "core/presenters/record_display.h"
#include "engine_fixture.h"

using namespace sendrilo;
using sendrilo::testing::Engine;

// The window's plot is what its fields show, typed or stored: sizes of what reads, 0 for the
// rest, and pH 6.0 when it does not read.
TEST(WindowPlot, IsWhatItsFieldsShow) {
    Engine e;
    e.fill({{"省", "山东省"},
            {"县", "莒南县"},
            {"地块", "01"},
            {"有效氮", "-12"},
            {"有效磷", ""},
            {"有效钾", "abc"},
            {"有效钙", " 2.5 "},
            {"有效钴", "0.05"},
            {"有机质", "-7"},
            {"pH", ""}});
    // Rereads the form on each call; the result is a snapshot, so the later pH edit shows only
    // after a second call.
    auto inputs = [&] {
        return formula_inputs(form_record(e.form),
                              form_request(e.w, FormulaKind::精准, "花生", "固态肥"),
                              e.state.bank.content());
    };
    FormulaInputs in = inputs();
    EXPECT_EQ(in.soil.地点, "山东省莒南县01");
    // A nutrient or pH loses its minus sign, so "-12" gives 12.0 and the pH "-7.5" below gives
    // 7.5, while 有机质 keeps its -7.
    EXPECT_EQ(in.soil.养分[Nutrient::N], 12.0);
    EXPECT_EQ(in.soil.养分[Nutrient::P], 0.0);
    EXPECT_EQ(in.soil.养分[Nutrient::K], 0.0);
    EXPECT_EQ(in.soil.养分[Nutrient::Ca], 2.5);
    EXPECT_EQ(in.soil.养分[Nutrient::Co], 0.05);
    EXPECT_EQ(in.soil.养分[Nutrient::Si], 0.0);  // a window for 花生 has no 有效硅
    EXPECT_EQ(in.有机质, -7.0);
    // The flag is what tells the fallback pH of 6.0 from a 6.0 that was typed.
    EXPECT_FALSE(in.pH_read);
    EXPECT_EQ(in.soil.pH, 6.0);

    e.form.set_text("pH", "-7.5");
    in = inputs();
    EXPECT_TRUE(in.pH_read);
    EXPECT_EQ(in.soil.pH, 7.5);
}

TEST(CriticalValues, CriticalValuesLookUpAndStore) {
    Engine e;
    // The bank's key for this value is 碱解氮; the form shows the same 60.0 in its field 有效氮.
    EXPECT_EQ(critical_value(e.state, "碱解氮"), 60.0);
    EXPECT_EQ(critical_value(e.state, "pH"), 0.0);  // absent key
    save_critical_value(e.state, "有效硼", 0.5);
    EXPECT_EQ(e.bank()["临界养分"]["花生"]["有效硼"], 0.5);
    save_critical_value(e.state, "pH", 6.5);  // a new key is added
    EXPECT_EQ(e.bank()["临界养分"]["花生"]["pH"], 6.5);
    EXPECT_TRUE(e.state.bank.changed());
    save_critical_value(e.state, "有效硼", -0.5);  // outside its range: kept as it was
    save_critical_value(e.state, "pH", 15.0);
    EXPECT_EQ(e.bank()["临界养分"]["花生"]["有效硼"], 0.5);
    EXPECT_EQ(e.bank()["临界养分"]["花生"]["pH"], 6.5);

    // A crop without critical values: lookups give 0, stores change nothing.
    Engine other;
    other.state.current_crop = "大豆";
    // Comparing the whole bank as text also catches an empty section for 大豆 left behind by a
    // lookup or a store.
    std::string before = json_dump(other.bank());
    EXPECT_EQ(critical_value(other.state, "碱解氮"), 0.0);
    save_critical_value(other.state, "碱解氮", 50.0);
    EXPECT_EQ(json_dump(other.bank()), before);
    EXPECT_FALSE(other.state.bank.changed());
}

TEST(CriticalValues, CriticalViewShowsValuesInRedAndTogglesBack) {
    Engine e;
    show_record(e.w, 0);
    ASSERT_EQ(e.form.text("当前记录"), "1(3)");

    show_critical_values(e.w);
    EXPECT_EQ(e.w.threshold, 1);
    struct Shown {
        const char* field;
        // Compared as text because the number of decimals is part of the display: 100 has none,
        // 60.0 has one.
        const char* text;
    } shown[] = {{"有效氮", "60.0"}, {"有效钾", "100"},  {"有效钙", "5.0"}, {"有效氯", "0.1"},
                 {"有效钴", "0.1"},  {"有机质", "15.0"}, {"pH", ""},        {"省", ""},
                 {"地块", ""},       {"当前记录", ""}};
    for (const auto& s : shown) EXPECT_EQ(e.form.text(s.field), s.text) << s.field;
    // pH turns red although its text is empty, so the colour does not depend on a value being
    // there.
    for (const char* red : {"有效氮", "有效锰", "有效氯", "有效钴", "有机质", "pH"})
        EXPECT_EQ(e.form.colour(red), "red") << red;

    show_critical_values(e.w);
    EXPECT_EQ(e.w.threshold, 0);
    EXPECT_EQ(e.form.text("当前记录"), "1(3)");
    EXPECT_EQ(e.form.text("省"), "山东省");
    // The record's own value equals the critical one, so it is 省 and the record counter that show
    // the switch back.
    EXPECT_EQ(e.form.text("有效氮"), "60.0");
}

TEST(CriticalValues, CriticalViewShowsPHWhenPresentAndEmptyForMissingKeys) {
    Engine e;
    // A reference into the bank itself: the edits below reach what threshold_show reads, without
    // going through save_critical_value.
    Json& set = DataBankTesting::sections(e.state.bank)["临界养分"]["花生"];
    set["pH"] = 6.5;
    set.erase("有效锌");
    threshold_show(e.w);
    EXPECT_EQ(e.form.text("pH"), "6.5");
    EXPECT_EQ(e.form.text("有效锌"), "");

    // Without critical values nothing changes, but the menu command still switches the flag.
    Engine none;
    none.state.current_crop = "大豆";
    // Typed beforehand so that a cleared field would be noticed.
    none.form.set_text("省", "山东省");
    show_critical_values(none.w);
    EXPECT_EQ(none.w.threshold, 1);
    EXPECT_EQ(none.form.text("省"), "山东省");
}
