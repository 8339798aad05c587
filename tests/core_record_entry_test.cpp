/*
 * Checks what typing and Return do in the record entry fields, with the fixture's in-memory form
 * and bank standing for the window. A test puts texts into a field through f.type and then reads
 * the current record, the field colour or the bank's changed mark. Return is sent with tab_field,
 * and its effect is read from form.focused and the number of records.
 */
#include <gtest/gtest.h>

#include "bank_testing.h"
#include "core/presenters/record_display.h"
#include "core/presenters/record_entry.h"
#include "work_fixture.h"

using namespace sendrilo;
using sendrilo::testing::plot;
using sendrilo::testing::WorkFixture;

namespace {

// Twelve records whose third location part differs, 县0 to 县11; numbers 0 to 5 lie in 山东省, 6 to 11
// in 河南省.
Json twelve_plots() {
    Json r = Json::array();
    for (int i = 0; i < 12; ++i)
        r.push_back(plot({i < 6 ? "山东省" : "河南省", "临沂市", "县" + std::to_string(i)}));
    return r;
}

}  // namespace

TEST(RecordEntry, EveryKeyStoresAndColoursStrictlyBelowTheCriticalValue) {
    WorkFixture f(twelve_plots());
    f.form.set_text("有效氮", "");
    f.type("有效氮", {"4"});
    EXPECT_EQ(f.current()["氮"], 4.0);
    EXPECT_TRUE(f.state.bank.changed());
    f.type("有效氮", {"45"});
    EXPECT_EQ(f.current()["氮"], 45.0);
    EXPECT_EQ(f.form.colour("有效氮"), "red");

    // Equal to the critical value is not below it while typing.
    f.type("有效氮", {"6", "60"});
    EXPECT_EQ(f.current()["氮"], 60.0);
    EXPECT_EQ(f.form.colour("有效氮"), "black");

    // Emptying the field stores 0.
    f.type("有效氮", {""});
    // An empty text becomes the number 0, not an empty string, and 0 counts as below the critical
    // value, hence red.
    EXPECT_EQ(f.current()["氮"], 0.0);
    EXPECT_EQ(f.form.colour("有效氮"), "red");
}

TEST(RecordEntry, BackToTheFocusInValueStillStores) {
    WorkFixture f(twelve_plots());
    f.current()["钾"] = 45.0;
    f.form.set_text("有效钾", "45");
    // If going back to 45 were taken for no edit, the record would keep 456 from the key before.
    f.type("有效钾", {"456", "45"});
    EXPECT_EQ(f.current()["钾"], 45.0);

    // Without an edit nothing is stored and the data bank stays clean.
    WorkFixture g(twelve_plots());
    g.form.set_text("有效钾", "45");
    g.type("有效钾", {"45"});
    EXPECT_EQ(g.current()["钾"], "");
    EXPECT_FALSE(g.state.bank.changed());
}

TEST(RecordEntry, PhStoresButIsNeverColoured) {
    WorkFixture f(twelve_plots());
    f.form.set_colour("pH", "black");
    f.type("pH", {"5", "5.2"});
    EXPECT_EQ(f.current()["pH"], 5.2);
    EXPECT_EQ(f.form.colour("pH"), "black");
}

TEST(RecordEntry, CriticalValueViewStoresTheCriticalValueNotTheRecord) {
    WorkFixture f(twelve_plots());
    f.w.threshold = 1;
    // Half-typed numbers such as "0." come by on the way; only the last value, 0.5, has to stand.
    f.type("有效硼", {"0", "0.", "0.5"});
    // Critical values are kept per crop under the field name 有效硼, while a record uses the bare 硼.
    // For 有机质 both keys are the same, so only the place tells them apart.
    EXPECT_EQ(test_document(f.state)["临界养分"]["花生"]["有效硼"], 0.5);
    EXPECT_EQ(f.current()["硼"], "");
    f.type("有机质", {"20"});
    EXPECT_EQ(test_document(f.state)["临界养分"]["花生"]["有机质"], 20.0);
    EXPECT_EQ(f.current()["有机质"], "");
}

TEST(RecordEntry, LocationKeyReleaseStoresTheText) {
    WorkFixture f(twelve_plots());
    f.form.set_text("村", "");
    f.type("村", {"张", "张庄"});
    EXPECT_EQ(f.current()["村"], "张庄");
}

TEST(RecordEntry, ReturnMovesTheFocusInReadingOrder) {
    WorkFixture f(twelve_plots());
    f.form.set_choices("省", {"山东省", "河南省"});
    f.form.set_text("省", "山东省");
    f.form.set_text("地块", "");
    struct Case {
        const char* field;
        const char* next;
    };
    for (const Case c : {Case{"有效氮", "有效磷"}, Case{"有效锰", "有效氯"},
                         Case{"有效氯", "有效钴"}, Case{"有效钴", "有机质"}, Case{"有机质", "pH"},
                         Case{"省", "市"}, Case{"地块", "目标产量"}}) {
        // Cleared each time, so that the focus left by the case before cannot pass for this one.
        f.form.focused.clear();
        tab_field(f.w, c.field);
        EXPECT_EQ(f.form.focused, c.next) << c.field;
    }
    EXPECT_EQ(f.records().size(), 12u);
}

// Return in a location field moves on, whatever was typed: a location no record has yet stays
// the current record's, as its key releases stored it; no plot is added.
TEST(RecordEntry, ReturnInALocationMovesOnAndAddsNoPlot) {
    WorkFixture f(twelve_plots());
    f.state.current_record_index = 2;
    show_record(f.w, 2);
    f.form.set_choices("省", {"山东省", "河南省"});
    // No record and no offered choice has 河北省.
    f.type("省", {"河", "河北省"});
    f.form.focused.clear();
    tab_field(f.w, "省");
    EXPECT_EQ(f.form.focused, "市");
    EXPECT_EQ(f.records().size(), 12u);
    EXPECT_EQ(f.records()[2]["省"], "河北省");
    EXPECT_EQ(f.state.current_record_index, 2);

    f.type("市", {""});
    tab_field(f.w, "市");
    EXPECT_EQ(f.form.focused, "县");
    f.type("地块", {"新地块"});
    tab_field(f.w, "地块");
    EXPECT_EQ(f.form.focused, "目标产量");
    EXPECT_EQ(f.records().size(), 12u);
}

TEST(RecordEntry, WithoutRecordsKeysOnlyMarkTheBankAndReturnDoesNothing) {
    WorkFixture f;
    f.type("有效氮", {"4"});
    EXPECT_TRUE(f.records().empty());
    // The first test shows 45 in red, so 4 would be red as well if there were a record to colour
    // for.
    EXPECT_EQ(f.form.colour("有效氮"), "black");
    f.type("省", {"河北省"});
    tab_field(f.w, "省");
    EXPECT_TRUE(f.records().empty());
}
