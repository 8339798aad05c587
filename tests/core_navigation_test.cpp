/*
 * Drives the record navigation commands against a small list and checks what they leave behind:
 * the current index, the counter field, the records and the bank's changed flag. Each test sets
 * current_record_index or a form field by hand, calls a command on the work window, and reads the
 * result from the same fixture. Questions and errors go to a dialog double that keeps the messages
 * and hands out queued yes or no answers, so answers must be queued before the command runs.
 * Across the tests the list keeps at least one record, unless its section is absent.
 */
#include <gtest/gtest.h>

#include "bank_testing.h"
#include "core/presenters/navigation.h"
#include "core/presenters/record_display.h"
#include "work_fixture.h"

using namespace sendrilo;
using sendrilo::testing::plot;
using sendrilo::testing::WorkFixture;

namespace {

// The record at index i has 地块 i + 1, so the text in that field tells which record is really
// shown.
Json numbered(int n) {
    Json r = Json::array();
    for (int i = 1; i <= n; ++i)
        r.push_back(plot({"省", "市", "县", "乡", "村", "屯", std::to_string(i)}));
    return r;
}

}  // namespace

TEST(Navigation, MovesStayInsideTheList) {
    struct Case {
        long long from;
        void (*op)(WorkWindow&);
        long long to;
        const char* counter;
    };
    // At either end a move stays put and does not wrap: previous from 0 gives 0, next from 4 gives
    // 4. The counter is the index plus one, then the number of records in brackets.
    const Case cases[] = {{2, &first_record, 0, "1(5)"}, {0, &previous_record, 0, "1(5)"},
                          {3, &previous_record, 2, "3(5)"},  {4, &next_record, 4, "5(5)"},
                          {1, &next_record, 2, "3(5)"},  {0, &last_record, 4, "5(5)"}};
    for (const auto& c : cases) {
        WorkFixture f(numbered(5));
        f.state.current_record_index = c.from;
        c.op(f.w);
        EXPECT_EQ(f.state.current_record_index, c.to) << c.from << " -> " << c.to;
        EXPECT_EQ(f.form.text("当前记录"), c.counter);
        EXPECT_EQ(f.form.text("地块"), std::to_string(c.to + 1));
    }
}

TEST(Navigation, CounterReturn) {
    struct Case {
        const char* typed;
        long long to;
        const char* error;  // "" when none
    };
    // The start is index 3, so a result of 3 means the text was ignored. 2.9 is cut, not rounded,
    // to 2 and gives index 1. Numbers out of range go to the nearer end with a message. 1e30 is
    // more than a long long can hold, so the range has to be settled before any conversion, and
    // nan, which compares false with both bounds, needs handling of its own.
    const Case cases[] = {{"3(5)", 2, ""},
                          {" 3 ", 2, ""},
                          {"2.9", 1, ""},
                          {"0", 0, "输入的序号应为正整数！"},
                          {"-2", 0, "输入的序号应为正整数！"},
                          {"9", 4, "数据库中只有5个地块记录！"},
                          {"1e30", 4, "数据库中只有5个地块记录！"},
                          {"abc", 3, ""},
                          {"", 3, ""},
                          {"nan", 3, ""}};
    for (const auto& c : cases) {
        WorkFixture f(numbered(5));
        f.state.current_record_index = 3;
        f.form.set_text("当前记录", c.typed);
        to_current_record(f.w);
        EXPECT_EQ(f.state.current_record_index, c.to) << c.typed;
        if (*c.error) {
            ASSERT_EQ(f.dialogs.messages.size(), 1u) << c.typed;
            EXPECT_EQ(f.dialogs.messages[0].kind, "error");
            EXPECT_EQ(f.dialogs.messages[0].title, "警示");
            EXPECT_EQ(f.dialogs.messages[0].text, c.error);
        } else {
            EXPECT_TRUE(f.dialogs.messages.empty()) << c.typed;
        }
    }
}

TEST(Navigation, InsertAddAndCopy) {
    WorkFixture f(numbered(3));
    f.state.current_record_index = 0;
    // The new record takes the current position and pushes plot 1 to index 1, so the index can
    // stay at 0 and still show the new one.
    insert_newrecord(f.w);
    ASSERT_EQ(f.records().size(), 4u);
    EXPECT_EQ(f.records()[0], new_empty_record(f.state));
    EXPECT_EQ(f.records()[1]["地块"], "1");
    EXPECT_EQ(f.state.current_record_index, 0);
    EXPECT_EQ(f.form.text("当前记录"), "1(4)");
    EXPECT_TRUE(f.state.bank.changed());

    // After the insertion index 2 holds plot 2. Its copy goes to the end of the list and becomes
    // the current record.
    f.state.current_record_index = 2;
    copy_to_newrecord(f.w);
    ASSERT_EQ(f.records().size(), 5u);
    EXPECT_EQ(f.records()[4], f.records()[2]);
    EXPECT_EQ(f.form.text("当前记录"), "5(5)");

    f.form.set_text("省", "河北省");
    f.form.set_text("市", "保定市");
    // The location comes from the form, not from the stored record: 省 and 市 as typed, the rest as
    // the form shows them for the copy of plot 2.
    add_newrecord(f.w, NewRecord::AtFormLocation);
    EXPECT_EQ(f.records()[5], plot({"河北省", "保定市", "县", "乡", "村", "屯", "2"}));
    add_newrecord(f.w);
    EXPECT_EQ(f.records()[6], new_empty_record(f.state));
    EXPECT_EQ(f.form.text("当前记录"), "7(7)");
}

TEST(Navigation, DeleteAsksAndNeverLeavesTheListEmpty) {
    WorkFixture f(numbered(3));
    f.state.current_record_index = 1;
    delete_record(f.w);  // answered no
    EXPECT_EQ(f.records().size(), 3u);

    f.dialogs.answers = {true};
    delete_record(f.w);
    ASSERT_EQ(f.records().size(), 2u);
    EXPECT_EQ(f.records()[1]["地块"], "3");
    EXPECT_EQ(f.state.current_record_index, 1);

    f.dialogs.answers = {true};
    delete_record(f.w);  // the last one: moves to the new last
    EXPECT_EQ(f.state.current_record_index, 0);
    // Removing the sole record puts a new empty one in its place, so index 0 stays valid.
    f.dialogs.answers = {true};
    delete_record(f.w);
    ASSERT_EQ(f.records().size(), 1u);
    EXPECT_EQ(f.records()[0], new_empty_record(f.state));
    EXPECT_EQ(f.form.text("当前记录"), "1(1)");
    EXPECT_EQ(f.dialogs.messages[0].title, "提醒");
    // The question names the plot: village, hamlet and name, or its number when it has none.
    EXPECT_EQ(f.dialogs.messages[0].text, "确定要删除 村 屯 2 的记录？");
    EXPECT_EQ(f.dialogs.messages.back().text, "确定要删除 村 屯 1 的记录？");
    // No answers are queued, so both deletions are declined and both records are still there for
    // the second round. 省 alone does not name a plot, hence the position; in the other text the
    // empty 屯 is skipped.
    WorkFixture g(Json::array({plot({"山东省"}), plot({"山东省", "", "", "", "李湾村", "", "3"})}));
    for (long long i : {0, 1}) {
        g.state.current_record_index = i;
        delete_record(g.w);
    }
    EXPECT_EQ(g.dialogs.messages[0].text, "确定要删除第 1 条记录？");
    EXPECT_EQ(g.dialogs.messages[1].text, "确定要删除 李湾村 3 的记录？");
}

TEST(Navigation, ClearingNeedsTwoYes) {
    // One run refuses at the first question, the other at the second; neither may touch the
    // records or the flag.
    for (auto answers : {std::deque<bool>{false}, std::deque<bool>{true, false}}) {
        WorkFixture f(numbered(3));
        f.dialogs.answers = answers;
        clear_records(f.w);
        EXPECT_EQ(f.records().size(), 3u);
        EXPECT_FALSE(f.state.bank.changed());
    }
    WorkFixture f(numbered(3));
    f.dialogs.answers = {true, true};
    clear_records(f.w);
    ASSERT_EQ(f.records().size(), 1u);
    EXPECT_EQ(f.records()[0], new_empty_record(f.state));
    EXPECT_EQ(f.form.text("当前记录"), "1(1)");
    ASSERT_EQ(f.dialogs.messages.size(), 2u);
    EXPECT_EQ(f.dialogs.messages[1].title, "再次提醒");
    EXPECT_EQ(f.dialogs.messages[1].text, "将清空所有耕地化验结果，是否继续？");
}

TEST(Navigation, WithoutARecordSectionNothingHappens) {
    WorkFixture f;
    test_document(f.state).erase("土壤养分");
    // Yes is queued so that a refusal cannot be what stops delete_record and clear_records. They
    // are expected to return before asking.
    f.dialogs.answers = {true, true, true};
    for (auto op : {&first_record, &previous_record, &next_record, &last_record, &insert_newrecord,
                    &copy_to_newrecord, &delete_record, &clear_records})
        op(f.w);
    // Called apart from the loop because its NewRecord parameter, left at its default here, gives
    // it another function type.
    add_newrecord(f.w);
    EXPECT_FALSE(test_document(f.state).contains("土壤养分"));
    EXPECT_FALSE(f.state.bank.changed());
    EXPECT_TRUE(f.dialogs.messages.empty());
}
