/*
 * Pins down how the data bank treats its JSON document: reads never create or repair a section,
 * edits may create or replace one and set the changed flag, and fill-ins write defaults without
 * setting it. The first tests run tables of small documents through one call each and compare
 * dumps. The undo tests then load a fuller bank, edit it, close the step with settle() or
 * end_step(), and walk back and forth with undo() and redo(). The changed flag is checked along
 * the way, because it depends on which state was last loaded or saved.
 */
#include "core/databank/data_bank.h"

#include <gtest/gtest.h>

#include <functional>

using namespace sendrilo;

namespace {

// Each section's read on a bank where it is missing and where it has another type.
TEST(DataBank, ReadsOfMissingOrWrongTypedSectionsGiveNothingAndWriteNothing) {
    // The reads return pointers to different things; as const void* they fit one table, where only
    // null or not null matters.
    struct Read {
        const char* what;
        std::function<const void*(const DataBank&)> read;
        const char* wrong;  // a document where the section has another type
    } reads[] = {
        {"records", [](const DataBank& b) { return b.records(); }, R"j({"土壤养分": {}})j"},
        {"catalogue", [](const DataBank& b) { return b.catalogue("克/升"); },
         R"j({"肥料养分": {"克/升": []}})j"},
        {"crop", [](const DataBank& b) { return b.crop("花生"); }, R"j({"作物养分": []})j"},
        {"thresholds", [](const DataBank& b) { return b.thresholds("花生"); },
         R"j({"临界养分": {"花生": 0.7}})j"},
        {"technique", [](const DataBank& b) { return b.technique("花生", "固态肥"); },
         R"j({"施肥技术": {"花生": "文"}})j"},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r.what);
        // Three ways to have no usable section: an empty document, a document that is an array at
        // the top, and a section of another type.
        for (const char* text : {"{}", "[]", r.wrong}) {
            const DataBank bank(Json::parse(text));
            // A read that quietly added the missing section would show up as a different dump
            // afterwards.
            const std::string before = json_dump(bank.document());
            EXPECT_EQ(r.read(bank), nullptr) << text;
            EXPECT_EQ(json_dump(bank.document()), before);
            EXPECT_FALSE(bank.changed());
        }
    }
    DataBank bank(
        Json::parse(R"j({"施肥技术": {"花生": {"固态肥": 3}}, "临界养分": {"花生": {}}})j"));
    // technique() gives back whatever is stored under the kind, here the number 3, so a caller
    // must check the type before using it as text.
    EXPECT_EQ(*bank.technique("花生", "固态肥"), 3);  // a text of another type still reads
    // An empty set gives a valid pointer, which keeps "no values yet" apart from the null of "no
    // set at all".
    EXPECT_TRUE(bank.thresholds("花生")->empty());
}

// What each edit and fill-in does on a missing section and on one of another type.
TEST(DataBank, EditsAndFillInsCreateReplaceOrRefuseAsDocumented) {
    // One call on the document in start must give the document in after and the flag in changed. A
    // catalogue or crop of another type is replaced, but set_threshold() needs an existing set for
    // the crop, and the record calls answer null instead of overwriting a section that is not an
    // array. The flag is listed separately because it does not simply follow the content: setting
    // a value in record 3 of an empty array alters nothing and still counts as a change.
    struct Edit {
        const char* what;
        std::function<void(DataBank&)> edit;
        const char* start;
        const char* after;
        bool changed;
    } edits[] = {
        {"catalogue created", [](DataBank& b) { b.edit_catalogue("克/升")["液钙"] = 1; }, "{}",
         R"j({"肥料养分": {"克/升": {"液钙": 1}}})j", true},
        {"catalogue replaced", [](DataBank& b) { b.edit_catalogue("克/升")["液钙"] = 1; },
         R"j({"肥料养分": [1]})j", R"j({"肥料养分": {"克/升": {"液钙": 1}}})j", true},
        {"crop created", [](DataBank& b) { b.edit_crop("大豆")["氮(N)"] = 7; },
         R"j({"作物养分": {"大豆": "x"}})j", R"j({"作物养分": {"大豆": {"氮(N)": 7}}})j", true},
        {"technique replaced", [](DataBank& b) { b.set_technique("花生", "液态肥", "文\n"); },
         R"j({"施肥技术": {"花生": "旧"}})j", R"j({"施肥技术": {"花生": {"液态肥": "文\n"}}})j",
         true},
        {"threshold refused without a set", [](DataBank& b) { b.set_threshold("花生", "pH", 5); },
         "{}", "{}", false},
        {"threshold stored", [](DataBank& b) { b.set_threshold("花生", "pH", 5); },
         R"j({"临界养分": {"花生": {}}})j", R"j({"临界养分": {"花生": {"pH": 5}}})j", true},
        {"records not an array", [](DataBank& b) { EXPECT_EQ(b.edit_records(), nullptr); },
         R"j({"土壤养分": {}})j", R"j({"土壤养分": {}})j", false},
        {"records to append created", [](DataBank& b) { b.records_to_append()->push_back(1); },
         "{}", R"j({"土壤养分": [1]})j", true},
        {"records to append refused",
         [](DataBank& b) { EXPECT_EQ(b.records_to_append(), nullptr); }, R"j({"土壤养分": "x"})j",
         R"j({"土壤养分": "x"})j", false},
        {"record value without a record still counts",
         [](DataBank& b) { b.set_record_value(3, "氮", 1.0); }, R"j({"土壤养分": []})j",
         R"j({"土壤养分": []})j", true},
        {"soil values as numbers",
         [](DataBank& b) {
             // Only the listed keys are converted: "12" becomes 12.0 and the integer 5 becomes
             // 5.0, while "<0.1" is no number and stays text. 省 is not listed, so its "1" stays
             // text too.
             b.soil_values_as_numbers({"氮", "磷", "钾"});
         },
         R"j({"土壤养分": [{"省": "1", "氮": "12", "磷": "<0.1", "钾": 5}]})j",
         R"j({"土壤养分": [{"省": "1", "氮": 12.0, "磷": "<0.1", "钾": 5.0}]})j", true},
        {"chloride keys dropped", [](DataBank& b) { b.drop_old_chloride_keys("花生"); },
         R"j({"临界养分": {"花生": {"氯": 1, "氯离子": 2, "有效氯": 3}}})j",
         R"j({"临界养分": {"花生": {"氯离子": 2}}})j", true},
        {"no chloride key to drop", [](DataBank& b) { b.drop_old_chloride_keys("花生"); },
         R"j({"临界养分": {"花生": {"氯离子": 2}}})j", R"j({"临界养分": {"花生": {"氯离子": 2}}})j",
         false},
        // Fill-ins store what a reader would assume and never mark the bank changed.
        {"technique stored", [](DataBank& b) { b.fill_technique("花生", "固态肥", "常规"); }, "{}",
         R"j({"施肥技术": {"花生": {"固态肥": "常规"}}})j", false},
        {"technique kept", [](DataBank& b) { b.fill_technique("花生", "固态肥", "常规"); },
         R"j({"施肥技术": {"花生": {"固态肥": "自己的"}}})j",
         R"j({"施肥技术": {"花生": {"固态肥": "自己的"}}})j", false},
        {"technique of another type", [](DataBank& b) { b.fill_technique("花生", "固态肥", "x"); },
         R"j({"施肥技术": {"花生": 1}})j", R"j({"施肥技术": {"花生": 1}})j", false},
        {"technique made editable", [](DataBank& b) { b.make_technique_editable("花生"); },
         R"j({"施肥技术": {"花生": 1}})j", R"j({"施肥技术": {"花生": {}}})j", false},
        {"former liquid name", [](DataBank& b) { b.convert_old_liquid_technique("花生"); },
         R"j({"施肥技术": {"花生": {"水溶肥": "液", "固态肥": "固"}}})j",
         R"j({"施肥技术": {"花生": {"固态肥": "固", "液态肥": "液"}}})j", false},
        {"catalogue defaults", [](DataBank& b) { b.fill_catalogue_defaults("百分比(%)"); },
         R"j({"肥料养分": {"百分比(%)": {"尿素": {"养分": {"N": 46}}, "钾": {}}}})j",
         R"j({"肥料养分": {"百分比(%)": {"尿素": {"养分": {"N": 46}, "酸碱性": "中性"},
             "钾": {"酸碱性": "中性", "养分": {}}}}})j",
         false},
        {"catalogue of another type", [](DataBank& b) { b.fill_catalogue("克/升"); },
         R"j({"肥料养分": {"克/升": 5}})j", R"j({"肥料养分": {"克/升": 5}})j", false},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.what);
        DataBank bank(Json::parse(e.start));
        e.edit(bank);
        // The expected text is parsed and dumped in the same way as the bank, so its spacing and
        // line breaks do not matter.
        EXPECT_EQ(json_dump(bank.document(), true), json_dump(Json::parse(e.after), true));
        EXPECT_EQ(bank.changed(), e.changed);
    }
}

TEST(DataBank, LoadingRestoringAndMergingSetTheFlag) {
    DataBank bank;
    // Asking for the editable crop already counts as a change, even though nothing is written
    // through the reference.
    bank.edit_crop("花生");
    ASSERT_TRUE(bank.changed());
    bank.load(Json::parse(R"j({"土壤养分": []})j"));
    EXPECT_FALSE(bank.changed());
    EXPECT_NE(bank.records(), nullptr);
    // Unlike load(), restore() leaves the bank marked as changed.
    bank.restore(Json::parse(R"j({"作物养分": {"花生": {}}})j"));
    EXPECT_TRUE(bank.changed());
    EXPECT_EQ(bank.records(), nullptr);  // the whole document was replaced

    bank.load(Json::parse(R"j({"作物养分": 1, "土壤养分": [1]})j"));
    // A section in the merged document replaces the bank's own, here the wrong-typed 1, while 土壤养分
    // is not in it and stays as it was.
    bank.merge_sections(Json::parse(R"j({"作物养分": {"大豆": {}}})j"));
    EXPECT_EQ(json_dump(bank.document(), true), R"j({"作物养分": {"大豆": {}}, "土壤养分": [1]})j");
    EXPECT_TRUE(bank.changed());
}

}  // namespace

namespace undo {

// Returns a new document on each call, with something for each edit below to act on: 磷 is a number
// in one record and text in the other, 氯 is once "<0.1", and 花生 holds the 有效氯 key that
// drop_old_chloride_keys() removes.
Json small_bank() {
    return Json::parse(R"j({
        "土壤养分": [{"村": "李湾村", "地块": "3", "磷": 12.5, "氯": "<0.1"},
                     {"村": "张庄", "地块": "7", "磷": "8", "氯": 0.2}],
        "肥料养分": {"百分比(%)": {"尿素": {"养分": {"N": 46}, "单价": 2.2}}},
        "作物养分": {"花生": {"需肥": {"N": 5}}},
        "临界养分": {"花生": {"有效磷": 15.0, "有效氯": 0.5}},
        "施肥技术": {"花生": {"固态肥": "深施"}}
    })j");
}

// Every kind of edit is one step: undo gives back the bytes before it, redo the bytes after.
TEST(DataBankUndo, EveryKindOfEditUndoesAndRedoesToTheSameBytes) {
    // setup is optional and runs on the document before it is loaded. It removes a section so that
    // the edit has to create it, and undo must then take the whole section away again.
    struct Case {
        const char* what;
        std::function<void(DataBank&)> edit;
        std::function<void(Json&)> setup = {};
    } cases[] = {
        {"record value", [](DataBank& b) { b.set_record_value(0, "磷", Json(3.5)); }},
        {"new key in a record", [](DataBank& b) { b.set_record_value(1, "硒", Json("0.3")); }},
        {"insert record",
         [](DataBank& b) {
             // The write happens after edit_records() has returned its pointer, so the bank cannot
             // note the result inside that call. Index 1 puts the new record between the two
             // existing ones.
             b.edit_records()->insert(1, Json{{"村", "新"}});
         }},
        {"delete record",
         [](DataBank& b) {
             // Removing the first record means undo must also restore the order, not just the
             // content.
             b.edit_records()->erase(0);
         }},
        {"clear",
         [](DataBank& b) {
             // Two calls to edit_records() within one edit must still make a single step.
             b.edit_records()->clear();
             b.edit_records()->push_back(Json::object());
         }},
        {"import", [](DataBank& b) { b.records_to_append()->push_back(Json{{"村", "王屯"}}); }},
        {"import into a bank without records",
         [](DataBank& b) { b.records_to_append()->push_back(Json{{"村", "王屯"}}); },
         [](Json& d) { d.erase("土壤养分"); }},
        {"values as numbers", [](DataBank& b) { b.soil_values_as_numbers({"磷", "氯"}); }},
        {"price", [](DataBank& b) { b.edit_catalogue("百分比(%)")["尿素"]["单价"] = 2.5; }},
        {"new catalogue entry",
         [](DataBank& b) { b.edit_catalogue("克/升")["液氮"] = Json{{"单价", 1}}; }},
        {"catalogue section created",
         [](DataBank& b) { b.edit_catalogue("百分比(%)")["钾肥"] = Json::object(); },
         [](Json& d) { d.erase("肥料养分"); }},
        {"need", [](DataBank& b) { b.edit_crop("花生")["需肥"]["N"] = 6; }},
        {"coefficient of a new crop", [](DataBank& b) { b.edit_crop("大豆")["系数"] = 0.8; }},
        {"critical value", [](DataBank& b) { b.set_threshold("花生", "有效磷", Json(18.0)); }},
        {"old chloride key", [](DataBank& b) { b.drop_old_chloride_keys("花生"); }},
        {"technique text", [](DataBank& b) { b.set_technique("花生", "液态肥", "滴灌"); }},
        {"technique removed", [](DataBank& b) { b.remove_technique("花生", "固态肥"); }},
        {"restore", [](DataBank& b) { b.restore(Json{{"土壤养分", Json::array()}}); }},
        {"merge", [](DataBank& b) { b.merge_sections(Json{{"作物养分", Json::object()}}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json document = small_bank();
        // Done before load(), so it is part of the starting state and not a step that could be
        // undone.
        if (c.setup) c.setup(document);
        DataBank bank;
        bank.load(document);
        const std::string before = json_dump(bank.document());
        c.edit(bank);
        // Closes the step; edits made outside begin_step() and end_step() otherwise stay open and
        // collect further edits.
        bank.settle();
        const std::string after = json_dump(bank.document());
        // An edit that changed nothing would make the undo and redo checks below pass without
        // proving anything.
        ASSERT_NE(after, before);
        ASSERT_TRUE(bank.can_undo());
        ASSERT_TRUE(bank.undo());
        EXPECT_EQ(json_dump(bank.document()), before);
        EXPECT_FALSE(bank.changed());  // back where it was loaded
        // Nothing is left after one undo, so the edit made exactly one step.
        EXPECT_FALSE(bank.can_undo());
        ASSERT_TRUE(bank.redo());
        EXPECT_EQ(json_dump(bank.document()), after);
        // Redo moves away from the loaded state, so the flag comes back without a new edit.
        EXPECT_TRUE(bank.changed());
    }
}

// Steps group, name and drop as the windows make them; the changed flag follows the state saved.
TEST(DataBankUndo, GroupsNamesAndTheSavedState) {
    DataBank bank;
    bank.load(small_bank());
    // Kept as the reference for the undo checks below, which must come back to these bytes.
    const std::string loaded = json_dump(bank.document());

    // A field's key strokes from focus-in to focus-out, with a whole-array edit between them.
    bank.begin_step("修改 李湾村3 的有效磷");
    // 磷 goes from 12.5 to 1.0 to 17.0, with a record appended in between. One undo must bring back
    // 12.5 and also remove the appended record.
    bank.set_record_value(0, "磷", Json(1.0));
    bank.edit_records()->push_back(Json{{"村", "x"}});
    bank.set_record_value(0, "磷", Json(17.0));
    bank.end_step();
    const std::string typed = json_dump(bank.document());
    EXPECT_EQ(bank.undo_name(), "修改 李湾村3 的有效磷");

    // A focus that typed nothing, and a value typed back to what it was, leave no step.
    bank.begin_step("修改 张庄7 的有效磷");
    // Nothing was edited between begin and end, so the step is discarded along with its name.
    bank.end_step();
    bank.begin_step("修改 张庄7 的有效磷");
    // The text goes from "8" to "9" and back to "8". The step is judged by its net result, not by
    // the number of writes.
    bank.set_record_value(1, "磷", Json("9"));
    bank.set_record_value(1, "磷", Json("8"));
    bank.end_step();
    // The newest step is still the first one, which shows that neither of the two groups above was
    // kept.
    EXPECT_EQ(bank.undo_name(), "修改 李湾村3 的有效磷");

    // Saved here: undo makes it changed again, redo clean.
    bank.saved(bank.state());
    // The flag now compares with the state handed to saved(), no longer with the one loaded.
    EXPECT_FALSE(bank.changed());
    ASSERT_TRUE(bank.undo());
    EXPECT_EQ(json_dump(bank.document()), loaded);
    // The content equals what was loaded, but the saved state is the later one, so the bank counts
    // as changed.
    EXPECT_TRUE(bank.changed());
    EXPECT_EQ(bank.redo_name(), "修改 李湾村3 的有效磷");
    ASSERT_TRUE(bank.redo());
    EXPECT_EQ(json_dump(bank.document()), typed);
    EXPECT_FALSE(bank.changed());

    // Edits outside a group are one step up to settle(); a new step drops what was undone.
    bank.undo();
    // The price goes from 2.2 to 3 and the critical value from 15.0 to 20.0. They lie in different
    // sections, yet one undo has to put both back.
    bank.edit_catalogue("百分比(%)")["尿素"]["单价"] = 3;
    bank.set_threshold("花生", "有效磷", Json(20.0));
    EXPECT_TRUE(bank.step_open());
    // The undone step is already gone while the new one is still open, before settle() runs.
    EXPECT_FALSE(bank.can_redo());
    bank.settle();
    ASSERT_TRUE(bank.undo());
    EXPECT_EQ(json_dump(bank.document()), loaded);
    EXPECT_FALSE(bank.can_undo());
    // A redo may well be possible here, namely for the step just undone; what must not return is
    // the dropped step with its old name.
    EXPECT_FALSE(bank.can_redo() && bank.redo_name() == "修改 李湾村3 的有效磷");
}

}  // namespace undo
