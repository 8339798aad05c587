/*
 * Checks what the window shows for a soil record: field texts, the red mark for values at or below
 * the crop's critical value, the counter and the default fertilisers. show_record takes an index,
 * sets the current one and refreshes the form, while fill_value fills the fields from a record
 * passed in directly. save_soil_data_input goes the other way and writes one value into the
 * current record. Since one form serves record after record, many tests show two in a row to prove
 * that no text or colour is left over.
 */
#include "core/presenters/record_display.h"

#include <gtest/gtest.h>

#include "bank_testing.h"
#include "core/presenters/critical_values.h"
#include "engine_fixture.h"

using namespace sendrilo;
using sendrilo::testing::Engine;

// Record 2 comes first, then record 0 with many red fields, then record 2 again, so a colour that
// is not reset shows up at the end. A nutrient of 0 is shown as empty but still compared, whereas
// 有机质 keeps its 0 as text.
TEST(RecordDisplay, ShowsValuesAndColoursAtOrBelowTheCriticalValue) {
    Engine e;
    show_record(e.w, 2);
    struct Shown {
        const char* field;
        const char* text;
        const char* colour;
    } shown[] = {
        {"省", "河南省", "black"},  {"乡", "", "black"},
        {"有效氮", "", "red"},    // 0 shows empty, and 0 lies below 60
        {"有效磷", "", "black"},  // a text value: shown as it is, nothing to compare
        {"有效钾", "150", "black"}, {"有效钙", "5.5", "black"},
        {"有效镁", "1.2", "black"}, {"有效钴", "0.2", "black"},
        {"有机质", "0", "black"},  // shown as the number it is
        {"pH", "7.2", "black"},
    };
    for (const auto& s : shown) {
        EXPECT_EQ(e.form.text(s.field), s.text) << s.field;
        EXPECT_EQ(e.form.colour(s.field), s.colour) << s.field;
    }
    EXPECT_EQ(e.form.text("当前记录"), "3(3)");
    EXPECT_EQ(e.form.focused, "目标产量");

    show_record(e.w, 0);
    EXPECT_EQ(e.form.text("有效氮"), "60.0");
    EXPECT_EQ(e.form.colour("有效氮"), "red");  // equal to its critical value
    EXPECT_EQ(e.form.colour("有效磷"), "red");
    EXPECT_EQ(e.form.colour("有效钾"), "red");  // 100 against 100
    EXPECT_EQ(e.form.colour("有效钙"), "red");
    EXPECT_EQ(e.form.colour("有效硫"), "red");
    EXPECT_EQ(e.form.colour("有效锰"), "red");
    EXPECT_EQ(e.form.colour("有效锌"), "red");
    EXPECT_EQ(e.form.colour("有效铁"), "black");
    EXPECT_EQ(e.form.text("乡"), "坊前镇");

    // No colour stays from the record shown before: the empty text value is black again.
    show_record(e.w, 2);
    EXPECT_EQ(e.form.colour("有效磷"), "black");
    EXPECT_EQ(e.form.colour("有效钾"), "black");
}

// There are three records, so 3 is the first index past the end. The stored index has to be
// corrected along with the display, or later commands would work on a record that does not exist.
TEST(RecordDisplay, IndexOutsideTheRecordsShowsTheFirst) {
    for (long long index : {7LL, 3LL, -1LL}) {
        Engine e;
        e.state.current_record_index = index;
        show_record(e.w, index);
        EXPECT_EQ(e.state.current_record_index, 0);
        EXPECT_EQ(e.form.text("当前记录"), "1(3)");
        EXPECT_EQ(e.form.text("省"), "山东省");
    }
}

// Going from pH 8.6 to 6.5 changes the 钙肥 choice, so the defaults are worked out again for each
// record shown and the previous choice is not kept.
TEST(RecordDisplay, ShowingReRunsTheDefaultFertilizersForTheShownPH) {
    Engine e;
    show_record(e.w, 1);  // pH 8.6: alkaline fertilisers leave the main lists
    EXPECT_EQ(e.form.text("钙肥"), "过磷酸钙");
    show_record(e.w, 0);  // pH 6.5
    EXPECT_EQ(e.form.text("钙肥"), "钙镁磷肥");
}

// Showing a record can change the bank: the keys 氯 and 有效氯 are removed from the crop's critical
// values, 氯离子 stays, and the changed flag is set. Code that expects a display to leave the bank
// untouched must allow for this.
TEST(RecordDisplay, FormerChlorideKeysLeaveTheCriticalValues) {
    Engine e;
    e.bank()["临界养分"]["花生"]["氯"] = 0.2;
    show_record(e.w, 0);
    const Json& set = DataBankTesting::sections(e.state.bank)["临界养分"]["花生"];
    EXPECT_FALSE(set.contains("有效氯"));
    EXPECT_FALSE(set.contains("氯"));
    EXPECT_TRUE(set.contains("氯离子"));
    EXPECT_TRUE(e.state.bank.changed());
    EXPECT_EQ(e.form.colour("有效氯"), "red");  // 0.05 against 氯离子 0.1
}

TEST(RecordDisplay, MissingKeysAndMissingCriticalValues) {
    Engine e;
    // A text and a colour are planted first, so that a field which is merely skipped would still
    // show 33 in red.
    e.form.set_text("有效氮", "33");
    e.form.set_colour("有效氮", "red");
    // Record keys are short, form fields carry a prefix: 磷 in the record fills 有效磷 in the form.
    fill_value(e.w, Json::parse(R"j({"省": "辽宁省", "磷": 5.0, "有效": 1})j"));
    EXPECT_EQ(e.form.text("省"), "辽宁省");
    EXPECT_EQ(e.form.text("市"), "");
    EXPECT_EQ(e.form.text("有效氮"), "");  // no "氮": empty, not what the field showed
    EXPECT_EQ(e.form.colour("有效氮"), "black");  // nor its colour
    EXPECT_EQ(e.form.text("有效磷"), "5.0");
    EXPECT_EQ(e.form.colour("有效磷"), "red");
    EXPECT_EQ(e.form.text("有机质"), "");
    EXPECT_EQ(e.form.text("pH"), "");

    // Without critical values the record is shown all the same; nothing is marked.
    e.bank()["临界养分"].erase("花生");
    show_record(e.w, 1);
    EXPECT_EQ(e.form.text("省"), "吉林省");
    EXPECT_EQ(e.form.text("有效磷"), "40.0");
    EXPECT_EQ(e.form.colour("有效磷"), "black");
    EXPECT_EQ(e.form.text("当前记录"), "2(3)");
}

// The second record has neither 磷 nor pH, so both must turn empty and not keep 12.0 and 6.5 from
// the first.
TEST(RecordDisplay, AValueTheRecordLacksIsNotThePlotBefore) {
    Engine e;
    e.bank()["土壤养分"] = Json::parse(R"j([{"省": "甲", "磷": 12.0, "pH": 6.5},
                                            {"省": "乙", "钾": 80}])j");
    show_record(e.w, 0);
    EXPECT_EQ(e.form.text("有效磷"), "12.0");
    EXPECT_EQ(e.form.text("pH"), "6.5");
    show_record(e.w, 1);
    for (const char* field : {"有效磷", "pH", "有效氮"}) EXPECT_EQ(e.form.text(field), "") << field;
    EXPECT_EQ(e.form.text("有效钾"), "80");
}

TEST(RecordDisplay, LeavingTheCriticalViewRestoresOrganicMatterAndPHColours) {
    Engine e;
    show_record(e.w, 0);
    threshold_show(e.w);
    // Stops the test if the critical view did not turn pH red, since the black expected below
    // would then prove nothing.
    ASSERT_EQ(e.form.colour("pH"), "red");
    show_record(e.w, 0);
    EXPECT_EQ(e.w.threshold, 0);
    EXPECT_EQ(e.form.colour("pH"), "black");
    EXPECT_EQ(e.form.colour("有机质"), "black");
}

TEST(RecordDisplay, StoresIntoTheCurrentRecord) {
    Engine e;
    // Saving takes no index and writes to the current record, so the index has to be set first.
    e.state.current_record_index = 1;
    save_soil_data_input(e.w, "氮", 45.0);
    save_soil_data_input(e.w, "省", "吉林");
    const Json record = e.bank()["土壤养分"][1];
    EXPECT_EQ(json_dump(record["氮"]), "45.0");
    EXPECT_EQ(record["省"], "吉林");
    EXPECT_TRUE(e.state.bank.changed());

    // No records: only the flag.
    Engine empty;
    // With an empty list there is nowhere to store the value: no record is created, yet the bank
    // is still marked as changed.
    empty.bank()["土壤养分"] = Json::array();
    save_soil_data_input(empty.w, "氮", 4.0);
    EXPECT_TRUE(empty.state.bank.changed());
    EXPECT_TRUE(empty.bank()["土壤养分"].empty());
}

TEST(RecordDisplay, EmptyRecordSequenceShowsTheOpeningFields) {
    Engine e;
    e.bank()["土壤养分"] = Json::array();
    // The critical view is opened first, so that threshold going back to 0 is the work of
    // show_record even when there is no record to show.
    threshold_show(e.w);
    show_record(e.w, 0);
    EXPECT_EQ(e.w.threshold, 0);
    // With no record at all 有效氮 shows the opening 0.0, unlike a record that lacks the value, which
    // leaves the field empty.
    EXPECT_EQ(e.form.text("有效氮"), "0.0");
    EXPECT_EQ(e.form.colour("有效氮"), "black");
    EXPECT_EQ(e.form.text("省"), "");
    EXPECT_EQ(e.form.text("当前记录"), "");
    EXPECT_EQ(e.form.text("氮肥"), "");  // no default choice on an empty window
}
