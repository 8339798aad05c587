#include "core/data_bank.h"

#include <gtest/gtest.h>

#include <functional>

using namespace sendrilo;

namespace {

// Each section's read on a bank where it is missing and where it has another type.
TEST(DataBank, ReadsOfMissingOrWrongTypedSectionsGiveNothingAndWriteNothing) {
    struct Read {
        const char* what;
        std::function<const Json*(const DataBank&)> read;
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
        for (const char* text : {"{}", "[]", r.wrong}) {
            const DataBank bank(Json::parse(text));
            const std::string before = json_dump(bank.document());
            EXPECT_EQ(r.read(bank), nullptr) << text;
            EXPECT_EQ(json_dump(bank.document()), before);
            EXPECT_FALSE(bank.changed());
        }
    }
    DataBank bank(
        Json::parse(R"j({"施肥技术": {"花生": {"固态肥": 3}}, "临界养分": {"花生": {}}})j"));
    EXPECT_EQ(*bank.technique("花生", "固态肥"), 3);  // a text of another type still reads
    EXPECT_TRUE(bank.thresholds("花生")->empty());
}

// What each edit and fill-in does on a missing section and on one of another type.
TEST(DataBank, EditsAndFillInsCreateReplaceOrRefuseAsDocumented) {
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
        EXPECT_EQ(json_dump(bank.document(), true), json_dump(Json::parse(e.after), true));
        EXPECT_EQ(bank.changed(), e.changed);
    }
}

TEST(DataBank, LoadingRestoringAndMergingSetTheFlag) {
    DataBank bank;
    bank.edit_crop("花生");
    ASSERT_TRUE(bank.changed());
    bank.load(Json::parse(R"j({"土壤养分": []})j"));
    EXPECT_FALSE(bank.changed());
    EXPECT_NE(bank.records(), nullptr);
    bank.restore(Json::parse(R"j({"作物养分": {"花生": {}}})j"));
    EXPECT_TRUE(bank.changed());
    EXPECT_EQ(bank.records(), nullptr);  // the whole document was replaced

    bank.load(Json::parse(R"j({"作物养分": 1, "土壤养分": [1]})j"));
    bank.merge_sections(Json::parse(R"j({"作物养分": {"大豆": {}}})j"));
    EXPECT_EQ(json_dump(bank.document(), true), R"j({"作物养分": {"大豆": {}}, "土壤养分": [1]})j");
    EXPECT_TRUE(bank.changed());
}

}  // namespace
