/*
 * Checks how a location picked at one of seven levels, from 省 down to 地块, selects plots and fills
 * the lists below it. The form tests type level texts with set_form, call filter_locations with
 * the index of the picked level, then read the current record and the choices back from the
 * fixture. The later tests leave the form aside and ask location_scopes, location_choices and
 * fits_picks about a RecordTable built from the same kind of JSON. The form matches substrings
 * while scopes and picks compare whole texts, so a change to one rule must not reach the other.
 */
#include <gtest/gtest.h>

#include "core/presenters/location_filter.h"
#include "work_fixture.h"

using namespace sendrilo;
using sendrilo::testing::plot;
using sendrilo::testing::WorkFixture;

namespace {

using Strings = std::vector<std::string>;

// Expectations refer to these plots by position, 0 to 4. 大张庄 contains 张庄, which tells substring
// from whole matching, 张庄 also stands under 河南省, and position 4 repeats position 0 to test
// duplicates.
Json county() {
    return Json::array({
        plot({"山东省", "临沂市", "沂南县", "界湖镇", "大张庄", "东屯", "1"}),
        plot({"山东省", "临沂市", "沂南县", "界湖镇", "张庄", "西屯", "2"}),
        plot({"山东省", "青岛市", "莱西市", "院上镇", "李村", "", "3"}),
        plot({"河南省", "开封市", "杞县", "城关镇", "张庄", "南屯", "4"}),
        plot({"山东省", "临沂市", "沂南县", "界湖镇", "大张庄", "东屯", "1"}),
    });
}

// Levels past the end of texts are written empty, so nothing typed or shown by an earlier step
// stays in the form.
void set_form(WorkFixture& f, const Strings& texts) {
    const auto& levels = location_levels();
    for (std::size_t i = 0; i < levels.size(); ++i)
        f.form.set_text(levels[i], i < texts.size() ? texts[i] : "");
}

}  // namespace

TEST(LocationFilter, ProvincePickShowsItsFirstRecordAndTheListsBelowIt) {
    WorkFixture f(county());
    f.state.current_record_index = 3;
    set_form(f, {"山东省"});
    filter_locations(f.w, 0);  // 省
    EXPECT_EQ(f.state.current_record_index, 0);
    EXPECT_EQ(f.form.text("村"), "大张庄");
    EXPECT_EQ(f.form.choices("市"), (Strings{"临沂市", "青岛市"}));
    // 市 was typed empty, yet 莱西市 is not listed: below the picked level the lists follow the record
    // now shown, whose 市 is 临沂市.
    EXPECT_EQ(f.form.choices("县"), (Strings{"沂南县"}));
    EXPECT_EQ(f.form.choices("村"), (Strings{"大张庄", "张庄"}));
    EXPECT_EQ(f.form.choices("屯"), (Strings{"东屯"}));  // the copy counts once
    EXPECT_EQ(f.form.choices("地块"), (Strings{"1"}));
}

TEST(LocationFilter, SubstringMatchAndEmptyLevelsMatchEverything) {
    WorkFixture f(county());
    set_form(f, {"", "", "", "", "张庄"});
    filter_locations(f.w, 4);  // 村
    EXPECT_EQ(f.state.current_record_index, 0);  // 大张庄 comes first
    EXPECT_EQ(f.form.choices("市"), (Strings{"临沂市", "青岛市", "开封市"}));
    // Down to the picked level the typed texts decide, not the record shown: 省 is empty, so 南屯 of
    // 河南省 is listed although position 0 lies in 山东省.
    EXPECT_EQ(f.form.choices("屯"), (Strings{"东屯", "西屯", "南屯"}));

    set_form(f, {"", "开封"});
    filter_locations(f.w, 1);  // 市
    EXPECT_EQ(f.state.current_record_index, 3);
    EXPECT_EQ(f.form.text("省"), "河南省");
}

TEST(LocationFilter, NoMatchLeavesTheRecordAndEmptiesTheListBelow) {
    WorkFixture f(county());
    f.state.current_record_index = 2;
    // Seeded so that a list that was emptied can be told from one that was not touched.
    f.form.set_choices("乡", {"old"});
    // 杞县 exists, but under 河南省, so the three texts together fit no plot.
    set_form(f, {"山东省", "临沂市", "杞县"});
    filter_locations(f.w, 2);  // 县
    EXPECT_EQ(f.state.current_record_index, 2);
    EXPECT_EQ(f.form.text("县"), "杞县");
    EXPECT_TRUE(f.form.choices("乡").empty());

    set_form(f, {"西藏"});
    f.form.set_choices("市", {"old"});
    filter_locations(f.w, 0);  // 省
    EXPECT_TRUE(f.form.choices("市").empty());
    EXPECT_EQ(f.state.current_record_index, 2);
}

TEST(LocationFilter, NumbersAndMissingLevelsReadAsText) {
    Json records = county();
    records[2]["地块"] = 3.0;
    records[2].erase("屯");
    WorkFixture f(records);
    set_form(f, {"山东省", "青岛市", "", "", "", "", "3"});
    filter_locations(f.w, 6);  // 地块
    EXPECT_EQ(f.state.current_record_index, 2);
    // The missing 屯 gives one empty entry, not an empty list.
    EXPECT_EQ(f.form.choices("屯"), (Strings{""}));
    EXPECT_EQ(matching_records(RecordTable::of_json(records), {"", "", "", "", "", "", "3.0"}),
              (std::vector<std::size_t>{2}));
}

// The batch's scopes around a plot compare whole values, a number as the text it shows, and
// leave out a level the plot has no value for.
TEST(LocationFilter, ScopesAroundAPlotCompareWholeValues) {
    Json records = county();
    records.push_back(plot({"山东省", "临沂市", "沂南县", "界湖镇", "张庄", "西屯", ""}));
    records[1]["地块"] = 2.0;
    // Position 5 now has neither 屯 nor 地块, while position 1 holds its 地块 as a number.
    records[5]["屯"] = "";
    auto labels = [](const std::vector<LocationScope>& scopes) {
        Strings out;
        for (const auto& s : scopes) out.push_back(s.label);
        return out;
    };
    const RecordTable table = RecordTable::of_json(records);
    // The scopes widen step by step, with none for 市 or 省. Positions 0, 1, 4 and 5 make up the 4
    // of the township and of the county; 青岛市 and 河南省 join in the last scope.
    const auto around_2 = location_scopes(table, 1);
    EXPECT_EQ(labels(around_2),
              (Strings{"本地块（2.0）：1 个地块", "本组/屯（西屯）：1 个地块", "本村（张庄）：2 个地块",
                       "本乡镇（界湖镇）：4 个地块", "本县（沂南县）：4 个地块", "全部地块：6 个地块"}));
    EXPECT_EQ(around_2[2].positions, (std::vector<std::size_t>{1, 5}));  // not 大张庄, not 河南 张庄
    EXPECT_EQ(default_scope(around_2), 2u);
    const auto around_blank = location_scopes(table, 5);
    // The plot's own scope stays even without a name to show, but the blank 屯 is dropped, so the
    // village moves from index 2 to 1.
    EXPECT_EQ(labels(around_blank)[0], "本地块：1 个地块");
    EXPECT_EQ(labels(around_blank)[1], "本村（张庄）：2 个地块");
    EXPECT_TRUE(location_scopes(table, 6).empty());
}

// The lists of 地块一览: a number listed as the text it shows (and picked by it), a missing
// level as empty, and a list longer than the limit cut and said to be so.
TEST(LocationFilter, ChoicesBelowPicksCountNumbersAndStopAtTheLimit) {
    Json records = county();
    records[2]["地块"] = 3.0;
    records[2].erase("屯");
    const RecordTable table = RecordTable::of_json(records);
    const auto all = location_choices(table, {}, 0, 2);
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all[0].values, (Strings{"山东省", "河南省"}));
    // Two provinces against a limit of 2 are still complete. 地块 has four distinct texts, so its
    // list is cut after two.
    EXPECT_TRUE(all[0].complete);
    EXPECT_EQ(all[6].values, (Strings{"1", "2"}));
    EXPECT_FALSE(all[6].complete);
    EXPECT_TRUE(all[5].has_empty);
    EXPECT_FALSE(all[4].has_empty);

    // nullopt accepts any text at its level, whereas an empty string picks the plots whose level
    // is empty. The lists start at level 4, so index 0 is 村 and index 2 is 地块.
    const auto under = location_choices(table, {std::nullopt, "青岛市", std::nullopt, std::nullopt,
                                                std::nullopt, ""},
                                        4, 10);
    ASSERT_EQ(under.size(), 3u);
    EXPECT_EQ(under[0].values, (Strings{"李村"}));
    EXPECT_EQ(under[2].values, (Strings{"3.0"}));
    const LocationTexts texts(table);
    EXPECT_TRUE(fits_picks(texts, 2, {std::nullopt, "青岛市", std::nullopt, std::nullopt,
                                      std::nullopt, "", "3.0"}));
    EXPECT_FALSE(fits_picks(texts, 0, {std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                       std::nullopt, ""}));
}

// A province's table is listed in parts at once: the lists are those of one pass in order.
TEST(LocationFilter, ChoicesOfAProvinceAreThoseOfOnePassInOrder) {
    Json records = Json::array();
    const int n = 120'000;
    // 乡 takes its three values within three rows, 村 changes after 30,000 rows and so has four
    // values, and the one empty 屯 is in the very last row. Parts joined out of order, or a scan
    // that stops once its lists are full, would fail below.
    for (int i = 0; i < n; ++i)
        records.push_back(plot({"", "", "", "乡" + std::to_string(i % 3), "村" + std::to_string(i / 30'000),
                                i == n - 1 ? "" : "组", std::to_string(i)}));
    const auto lists = location_choices(RecordTable::of_json(records), {}, 3, 3);
    EXPECT_EQ(lists[0].values, (Strings{"乡0", "乡1", "乡2"}));
    EXPECT_TRUE(lists[0].complete);
    EXPECT_EQ(lists[1].values, (Strings{"村0", "村1", "村2"}));
    EXPECT_FALSE(lists[1].complete);
    EXPECT_TRUE(lists[2].has_empty);
    EXPECT_EQ(lists[2].values, (Strings{"组"}));
}

TEST(LocationFilter, AnOverviewOfAPlotComparesDownToItsVillageElseItsTownshipElseItsCounty) {
    // The result counts levels from 省: 5 reaches 村, 4 乡 and 3 县. A level holding just a space
    // counts as empty, and 省 with 市 is not enough, which gives 0.
    EXPECT_EQ(overview_depth({"山东省", "临沂市", "沂南县", "界湖镇", "张庄", "西屯", "2"}), 5);
    EXPECT_EQ(overview_depth({"", "", "", "界湖镇", " ", "西屯", "2"}), 4);
    EXPECT_EQ(overview_depth({"山东省", "", "沂南县", "", "", "", "2"}), 3);
    EXPECT_EQ(overview_depth({"山东省", "临沂市", "", "", "", "", "2"}), 0);
}
