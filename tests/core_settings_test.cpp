/*
 * Drives the settings presenter without a window: texts go into an in-memory form, a handler is
 * called as the window would call it, and the form, the bank and the dialogs are then compared
 * with what is expected. Putting a text into a field stores nothing by itself; the handler called
 * after it does. The crop's needs, its coefficients per fertiliser form and the fertiliser
 * catalogue are tested on one small bank that each fixture parses afresh. The data folder tests
 * work on real temporary folders and script the answers and the folder chosen.
 */
#include "core/presenters/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "bank_testing.h"
#include "core/databank/startup.h"
#include "core/model/number_text.h"
#include "core/model/setting_ranges.h"
#include "temp_folder.h"
#include "tests/test_doubles.h"

using namespace sendrilo;
namespace fs = std::filesystem;

namespace {

// The gaps here are used by the tests: the liquid set has no 校正系数, 过磷酸钙 has no 酸碱性, and the crop
// has neither 钴 nor 硅. Whole and decimal numbers differ too, as the fields show them as stored: 20
// stays "20" and 1.0 stays "1.0". Adding or reordering entries changes the expected texts below.
const char* kBank = R"j({
 "作物养分": {"花生": {"收获物": "荚果", "氮(N)": 5.5, "磷(P₂O₅)": 1.0, "钾(K₂O)": 2.5,
   "钙(Ca)": 2.0, "硫(S)": 0.3, "镁(Mg)": 0.6, "硼(B)": 0.005, "铁(Fe)": 0.05, "锌(Zn)": 0.004,
   "锰(Mn)": 0.003, "铜(Cu)": 0.001, "钼(Mo)": 0.0005, "氯(Cl)": 0.01,
   "固态肥": {"耕层厚度": 20, "土壤容重": 1.2, "根瘤菌供氮比": 0.0, "校正系数": 0.55,
              "钙肥利用率": 0.2, "氮肥利用率": 0.5, "磷肥利用率": 0.45, "钾肥利用率": 0.4},
   "液态肥": {"耕层厚度": 25, "土壤容重": 1.3, "根瘤菌供氮比": 0.1,
              "钙肥利用率": 0.3, "氮肥利用率": 0.6, "磷肥利用率": 0.55, "钾肥利用率": 0.5}}},
 "肥料养分": {"百分比(%)": {"尿素": {"养分": {"N": 46.0}, "酸碱性": "中性"},
                             "过磷酸钙": {"养分": {"P₂O₅": 12.0, "Ca": 18.0}},
                             "硫酸钾": {"养分": {"K₂O": 50.0}, "酸碱性": "酸性"}},
              "克/升": {"液氮": {"养分": {"N": 300.0}, "酸碱性": "碱性"},
                        "液钾": {"养分": {"K₂O": 400.0}, "酸碱性": "中性"}}},
 "土壤养分": [], "临界养分": {}, "施肥技术": {}})j";

// The window object works on the three members declared above it, so they must stay above it to be
// constructed first. The constructor loads the bank before it builds the content, because the
// fields are filled from it.
struct Fixture {
    AppState state;
    MemoryFieldForm form;
    ScriptedDialogs dialogs;
    SettingsWindow w{state, form, dialogs};

    explicit Fixture(const char* bank = kBank) {
        test_document(state) = Json::parse(bank);
        // Shown only as text in the path field; tests that move the folder set a real one first.
        state.back_path = "/nowhere/OV_fold/SDR_dataBank";
        build_content(w, state.current_crop, state.current_fertilizer_form);
        reshow_needs_and_fertilizer(w);  // the first resize
    }
    // A reference into the live bank, so it shows later edits; copy it to keep an earlier state.
    // Being const, it cannot add a key that is looked up, so the key asked for must exist.
    const Json& peanut() { return DataBankTesting::sections(state.bank)["作物养分"]["花生"]; }
    // Changes the field text only. The test has to call the matching handler itself.
    void type(const char* field, const std::string& text) { form.set_text(field, text); }
};

// Puts a bar after every coefficient, in the order of coefficient_keys, so that an empty field
// shows as two bars in a row and a shifted value is noticed.
std::string coefficients(const FieldForm& f) {
    std::string out;
    for (const auto& k : coefficient_keys()) out += f.text(k) + "|";
    return out;
}

// Binary mode keeps the bytes as given, so that a file can later be compared with the same text.
void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

}  // namespace

TEST(SettingsLayout, EveryFieldHasItsCellAndCaptionAbove) {
    const auto& fields = settings_fields();
    ASSERT_EQ(fields.size(), 31u);
    std::set<std::pair<int, int>> cells;
    for (const auto& f : fields) {
        // No two of these rows are adjacent, so the row above each one is free for the captions.
        EXPECT_TRUE(f.row == 1 || f.row == 3 || f.row == 6 || f.row == 8) << f.name;
        // The insert fails when another field already covers the cell, which makes this the check
        // against overlaps.
        for (int c = f.column; c < f.column + f.column_span; ++c)
            EXPECT_TRUE(cells.insert({f.row, c}).second) << f.name;
    }
    EXPECT_EQ(cells.size(), 32u);  // four rows of eight columns, all filled
    for (const auto& n : need_fields()) {
        auto it = std::find_if(fields.begin(), fields.end(), [&](const SettingsField& f) {
            return f.name == std::string(n.field);
        });
        // Must stop the test here, since the next line dereferences the iterator.
        ASSERT_NE(it, fields.end()) << n.field;
        EXPECT_EQ(std::string(it->caption), n.key);  // the caption names the stored key
    }
}

TEST(Settings, CreationAndFirstResizeFillTheFields) {
    Fixture f;
    EXPECT_EQ(f.form.text("作物"), "花生");
    EXPECT_EQ(f.form.text("肥料形态"), "固态肥");
    // The order is that of the keys, not of the bank: 钙肥利用率, 0.2, comes last although the bank
    // lists it before 氮肥利用率.
    EXPECT_EQ(coefficients(f.form), "20|1.2|0.0|0.55|0.5|0.45|0.4|0.2|");
    EXPECT_EQ(f.form.text("氮"), "5.5");
    EXPECT_EQ(f.form.text("钼"), "0.0005");
    EXPECT_EQ(f.form.text("硅"), "0");  // optional needs read as 0
    EXPECT_EQ(f.form.text("钴"), "0");
    EXPECT_EQ(f.form.text("收获物"), "荚果");
    EXPECT_EQ(f.form.text("肥料名"), "尿素");
    EXPECT_EQ(f.form.choices("肥料名"), (std::vector<std::string>{"尿素", "过磷酸钙", "硫酸钾"}));
    EXPECT_EQ(f.form.text("酸碱性"), "中性");
    EXPECT_EQ(f.form.text("肥料养分"), "N:46.0");
    EXPECT_EQ(f.form.text("养分含量类型"), "百分比(%)");
    EXPECT_EQ(f.form.text(data_path_entry), "/nowhere/OV_fold/SDR_dataBank");
    // Filling the fields must not count as an edit.
    EXPECT_FALSE(f.state.bank.changed());
}

// What the user types is stored as typed; a default comes only when the field is left empty,
// and a text that is no number within its range is refused on leaving, the field back as it was.
TEST(Settings, NeedFieldsStoreWhatIsTypedAndTakeTheirDefaultWhenLeftEmpty) {
    // The defaults behind the table: 钙 takes the value of 钾, so 3.0 gives 3.0, and 硫 a tenth of
    // it, where 3.0 * 0.1 is 0.30000000000000004 in doubles. The trace elements from 硼 to 钴 take
    // 0.0001 and 硅 takes 0.1. 氮 has no default, and 钙 has none while 钾 is empty, so both are
    // refused. An empty stored value means that the bank must stay as it was.
    struct Case {
        const char* field;
        const char* typed;
        const char* potassium;  // text of 钾 meanwhile
        const char* shown;      // the field once left
        std::optional<double> stored;
        bool refused;
    } cases[] = {
        {"氮", "6.25", "2.5", "6.25", 6.25, false},
        {"氮", "", "2.5", "5.5", std::nullopt, true},
        {"磷", "-", "2.5", "1.0", std::nullopt, true},
        {"钾", "abc", "2.5", "2.5", std::nullopt, true},
        {"钙", "", "3.0", "3.0", 3.0, false},
        {"钙", "", "", "2.0", std::nullopt, true},
        {"钙", "-1", "2.5", "2.0", std::nullopt, true},
        {"氮", "1e308", "2.5", "5.5", std::nullopt, true},
        {"硫", "", "3.0", "0.30000000000000004", 3.0 * 0.1, false},
        {"镁", "x", "2", "0.6", std::nullopt, true},
        {"镁", "1.5", "", "1.5", 1.5, false},
        {"硼", "", "2.5", "0.0001", 0.0001, false},
        {"铁", "", "2.5", "0.0001", 0.0001, false},
        {"锌", "", "2.5", "0.0001", 0.0001, false},
        {"锰", "", "2.5", "0.0001", 0.0001, false},
        {"铜", "", "2.5", "0.0001", 0.0001, false},
        {"钼", "", "2.5", "0.0001", 0.0001, false},
        {"氯", " 0.02 ", "2.5", " 0.02 ", 0.02, false},
        {"氯", "", "2.5", "0.0001", 0.0001, false},
        {"钴", "", "2.5", "0.0001", 0.0001, false},
        {"硅", "", "2.5", "0.1", 0.1, false},
        {"硅", "0.3", "2.5", "0.3", 0.3, false},
    };
    for (const auto& c : cases) {
        // A new fixture per case, because the changed mark and the stored needs must start
        // untouched.
        Fixture f;
        // The bank stores a need under a longer key than the field name, 氮(N) for 氮, so the key is
        // looked up first.
        std::string key;
        for (const auto& n : need_fields())
            if (c.field == std::string(n.field)) key = n.key;
        // A copy, since the reference would follow the edit and always compare equal.
        Json before = f.peanut();
        // Entering comes before typing: a refused text gives way to the one the field had at this
        // point, for example "-" in 磷 to 1.0.
        number_field_entered(f.w, c.field);
        // Only the text of 钾 changes and no handler runs for it. The bank still holds 2.5, so a
        // default of 3.0 for 钙 shows that it is worked out from the field.
        if (std::string(c.field) != "钾") f.type("钾", c.potassium);
        f.type(c.field, c.typed);
        SCOPED_TRACE(std::string(c.field) + " '" + c.typed + "'");
        // While typing no default replaces what is typed.
        need_input(f.w, c.field);
        EXPECT_EQ(f.form.text(c.field), c.typed);
        // Leaving is where a text is judged: it returns false and gives one message when it
        // refuses, and is silent when it stores or fills in a default.
        EXPECT_EQ(number_field_left(f.w, c.field), !c.refused);
        EXPECT_EQ(f.form.text(c.field), c.shown);
        EXPECT_EQ(f.dialogs.messages.size(), c.refused ? 1u : 0u);
        if (c.stored) {
            EXPECT_EQ(f.peanut()[key], Json(*c.stored));
            // Needed beside the comparison above, because Json treats an integer 3 and a decimal
            // 3.0 as equal.
            EXPECT_TRUE(f.peanut()[key].is_number_float());
            EXPECT_TRUE(f.state.bank.changed());
        } else {
            // Comparing the dumped texts covers the whole crop entry, so an edit that lands under
            // a wrong key is found too.
            EXPECT_EQ(json_dump(f.peanut()), json_dump(before));
            EXPECT_FALSE(f.state.bank.changed());
        }
    }
}

// The one need that is text: empty is a valid value, and a blank at the end is kept.
TEST(Settings, HarvestTextIsStoredAsTyped) {
    Fixture f;
    f.type("收获物", "");
    EXPECT_TRUE(need_input(f.w, "收获物"));
    EXPECT_EQ(f.peanut()["收获物"], "");
    f.type("收获物", "荚果 ");
    need_input(f.w, "收获物");
    EXPECT_EQ(f.peanut()["收获物"], "荚果 ");
}

TEST(Settings, NeedEditsGoToTheTypedCropCoefficientEditsToTheCurrentCrop) {
    Fixture f;
    f.type("作物", "大豆");
    f.type("氮", "7");
    need_input(f.w, "氮");
    EXPECT_EQ(json_dump(test_document(f.state)["作物养分"]["大豆"]), R"j({"\u6c2e(N)": 7.0})j");
    // The crop field still says 大豆, but the current crop is 花生, and coefficients follow the
    // latter.
    f.type("耕层厚度", "30");
    coefficient_input(f.w, "耕层厚度");
    EXPECT_EQ(f.peanut()["固态肥"]["耕层厚度"], Json(30.0));
    EXPECT_FALSE(test_document(f.state)["作物养分"]["大豆"].contains("固态肥"));

    Fixture bare(R"j({"肥料养分": {}})j");  // no "作物养分" at all
    bare.type("作物", "花生");
    bare.type("钾", "2");
    // The default is worked out even though the bank has no crop section: 钾 reads 2, so 硫 becomes
    // 0.2. 钾 itself is not stored, as no handler ran for it.
    number_field_entered(bare.w, "硫");
    bare.type("硫", "");
    number_field_left(bare.w, "硫");
    EXPECT_EQ(json_dump(test_document(bare.state)["作物养分"]),
              R"j({"\u82b1\u751f": {"\u786b(S)": 0.2}})j");
}

// Coefficients are stored by the key handler alone when the text is a number within the range;
// otherwise it returns false and the last stored value stays. Zero is a value like others here,
// while an empty text is not.
TEST(Settings, CoefficientHandlersStoreOnlyWhatReads) {
    Fixture f;
    const Json solid = f.peanut()["固态肥"];
    f.type("氮肥利用率", "");
    EXPECT_FALSE(coefficient_input(f.w, "氮肥利用率"));
    f.type("氮肥利用率", "0");
    EXPECT_TRUE(coefficient_input(f.w, "氮肥利用率"));
    EXPECT_EQ(f.peanut()["固态肥"]["氮肥利用率"], Json(0.0));
    f.type("氮肥利用率", "0.5");
    coefficient_input(f.w, "氮肥利用率");
    EXPECT_EQ(f.peanut()["固态肥"]["氮肥利用率"], Json(0.5));
    f.type("氮肥利用率", "-");
    EXPECT_FALSE(coefficient_input(f.w, "氮肥利用率"));
    EXPECT_EQ(f.form.text("氮肥利用率"), "-");  // no fallback for coefficients
    EXPECT_EQ(f.peanut()["固态肥"]["氮肥利用率"], Json(0.5));
    // Copied before the loop to show afterwards that edits made under 固态肥 do not reach the other
    // form.
    const Json liquid = f.peanut()["液态肥"];
    for (const auto& k : coefficient_keys()) {
        // Dereferenced unchecked, so every coefficient key needs a range; a new key without one
        // breaks this loop.
        const SettingRange& range = *setting_range(SettingKind::系数, k);
        // The middle of the range is certain to be accepted, whatever the limits are, and max + 1
        // further down is certain to be outside.
        const double inside = (range.min + range.max) / 2;
        f.type(k.c_str(), number_text(inside));
        EXPECT_TRUE(coefficient_input(f.w, k)) << k;
        EXPECT_EQ(f.peanut()["固态肥"][k], Json(inside)) << k;
        f.type(k.c_str(), number_text(range.max + 1));  // outside: not stored while typing
        EXPECT_FALSE(coefficient_input(f.w, k)) << k;
        EXPECT_EQ(f.peanut()["固态肥"][k], Json(inside)) << k;
    }
    // The eight keys were all there at the start, so an equal size means that no edit added a
    // stray one.
    EXPECT_EQ(f.peanut()["固态肥"].size(), solid.size());
    EXPECT_EQ(json_dump(f.peanut()["液态肥"]), json_dump(liquid));
}

TEST(Settings, MissingPiecesShowEmptyAndAnEditCreatesThem) {
    // Liquid set without 校正系数, a crop without "收获物" and "氮(N)".
    Fixture f;
    test_document(f.state)["作物养分"]["花生"].erase("收获物");
    test_document(f.state)["作物养分"]["花生"].erase("氮(N)");
    // The bank was altered behind the form's back, so the fields have to be filled again before
    // they are read.
    reshow_needs_and_fertilizer(f.w);
    EXPECT_EQ(f.form.text("收获物"), "");
    EXPECT_EQ(f.form.text("氮"), "");
    EXPECT_EQ(f.form.text("磷"), "1.0");
    f.type("氮", "4");
    need_input(f.w, "氮");
    EXPECT_EQ(f.peanut()["氮(N)"], Json(4.0));

    f.type("肥料形态", "液态肥");
    switch_to_form(f.w);
    // The two bars after 0.1 are the missing 校正系数: it is shown empty, not filled from the solid
    // set shown before.
    EXPECT_EQ(coefficients(f.form), "25|1.3|0.1||0.6|0.55|0.5|0.3|");
    f.type("校正系数", "0.6");
    coefficient_input(f.w, "校正系数");
    EXPECT_EQ(f.peanut()["液态肥"]["校正系数"], Json(0.6));

    // A form without a coefficient set: empty fields, the set is made by the first edit.
    f.type("肥料形态", "颗粒肥");
    switch_to_form(f.w);
    EXPECT_EQ(coefficients(f.form), "||||||||");
    f.type("土壤容重", "1.1");
    coefficient_input(f.w, "土壤容重");
    // The new set holds the edited coefficient and no defaults for the other seven.
    EXPECT_EQ(json_dump(f.peanut()["颗粒肥"]), R"j({"\u571f\u58e4\u5bb9\u91cd": 1.1})j");

    // A form naming another member of the crop entry leaves that member alone.
    test_document(f.state)["作物养分"]["花生"]["收获物"] = "荚果";
    // Here the form name hits a member that is a text, not a set of coefficients. Storing into it
    // would destroy the harvest text.
    f.type("肥料形态", "收获物");
    f.type("土壤容重", "1.4");
    coefficient_input(f.w, "土壤容重");
    EXPECT_EQ(f.peanut()["收获物"], "荚果");

    // A crop that is not in the data bank leaves the fields as they are.
    std::string shown = coefficients(f.form);
    show_coefficients(f.w, "玉米", "固态肥");
    show_crop_nutrition_need(f.w, "玉米");
    EXPECT_EQ(coefficients(f.form), shown);
    EXPECT_EQ(f.form.text("氮"), "4");
}

// 固态肥 belongs to 百分比(%) and 液态肥 to 克/升, and switching either field moves the other. The name list,
// the acidity, the content and the coefficients must follow, or the window would show parts of two
// forms at once.
TEST(Settings, FormAndContentTypeGoTogether) {
    Fixture f;
    f.type("肥料形态", "液态肥");
    switch_to_form(f.w);
    EXPECT_EQ(f.form.text("养分含量类型"), "克/升");
    EXPECT_EQ(f.form.text("肥料名"), "液氮");
    EXPECT_EQ(f.form.choices("肥料名"), (std::vector<std::string>{"液氮", "液钾"}));
    EXPECT_EQ(f.form.text("酸碱性"), "碱性");
    EXPECT_EQ(f.form.text("肥料养分"), "N:300.0");
    EXPECT_EQ(f.form.text("耕层厚度"), "25");

    f.type("养分含量类型", "百分比(%)");
    switch_to_content_type(f.w);
    EXPECT_EQ(f.form.text("肥料形态"), "固态肥");
    EXPECT_EQ(f.form.text("肥料名"), "尿素");
    EXPECT_EQ(f.form.text("耕层厚度"), "20");  // the coefficients follow the form shown

    f.type("养分含量类型", "毫克/升");  // a typed content type: a new, empty catalogue
    switch_to_content_type(f.w);
    // A content type other than 百分比(%) leads to the liquid form, even one the bank has not met
    // before.
    EXPECT_EQ(f.form.text("肥料形态"), "液态肥");
    EXPECT_EQ(f.form.text("肥料名"), "");
    EXPECT_TRUE(f.form.choices("肥料名").empty());
    EXPECT_EQ(f.form.text("肥料养分"), "N:46.0");  // kept: the catalogue is empty
    EXPECT_EQ(f.form.text("酸碱性"), "中性");
    EXPECT_TRUE(test_document(f.state)["肥料养分"]["毫克/升"].empty());
    // Looking at another catalogue, even a new empty one, is no edit.
    EXPECT_FALSE(f.state.bank.changed());
}

// Follows one catalogue through choosing, editing and adding; each step builds on the fields and
// entries the step before left, so the order matters.
TEST(Settings, FertilizerEditorRoundTrip) {
    Fixture f;
    f.type("肥料名", "过磷酸钙");
    choose_fertilizer_name(f.w);
    EXPECT_EQ(f.form.text("酸碱性"), "");  // entry without acidity
    EXPECT_EQ(f.form.text("肥料养分"), "P₂O₅:12.0,Ca:18.0");

    // Return in the content field stores and shows the program's own form.
    f.type("肥料养分", "N：46，P2O5：12");
    // Full-width colons and commas and plain digits are read as well: P2O5：12 becomes P₂O₅:12.0.
    // The text replaces the whole content, which is why Ca is gone, and no acidity is added to an
    // entry that had none.
    save_fertilizer_content(f.w);
    EXPECT_EQ(f.form.text("肥料养分"), "N:46.0,P₂O₅:12.0");
    EXPECT_EQ(json_dump(test_document(f.state)["肥料养分"]["百分比(%)"]["过磷酸钙"]),
              json_dump(Json::parse(R"j({"养分": {"N": 46.0, "P₂O₅": 12.0}})j")));
    EXPECT_TRUE(f.state.bank.changed());

    // An acidity choice stores it together with the content text standing in the field.
    f.type("肥料养分", "P2O5:16");
    f.type("酸碱性", "碱性");
    choose_acidity(f.w);
    // Going to another fertiliser and back makes the fields load from the bank; otherwise the
    // checks would only see what was typed.
    f.type("肥料名", "尿素");
    choose_fertilizer_name(f.w);
    EXPECT_EQ(f.form.text("酸碱性"), "中性");
    f.type("肥料名", "过磷酸钙");
    choose_fertilizer_name(f.w);
    EXPECT_EQ(f.form.text("酸碱性"), "碱性");
    EXPECT_EQ(f.form.text("肥料养分"), "P₂O₅:16.0");

    // A new name is appended with acidity "中性" and an empty content.
    f.form.set_text("酸碱性", "酸性");
    f.type("肥料名", "硝酸铵钙");
    add_fertilizer(f.w);
    EXPECT_EQ(f.form.choices("肥料名").back(), "硝酸铵钙");
    EXPECT_EQ(f.form.text("肥料养分"), "");
    EXPECT_EQ(f.form.text("酸碱性"), "酸性");  // Return in the name leaves the acidity field
    EXPECT_EQ(json_dump(test_document(f.state)["肥料养分"]["百分比(%)"]["硝酸铵钙"]),
              json_dump(Json::parse(R"j({"养分": {}, "酸碱性": "中性"})j")));

    // Return on an existing name changes nothing and shows its content.
    std::string before = json_dump(test_document(f.state));
    // The steps above have marked the bank, so the mark is cleared to see whether this one sets
    // it.
    set_changed(f.state, false);
    f.type("肥料名", "硫酸钾");
    add_fertilizer(f.w);
    EXPECT_EQ(json_dump(test_document(f.state)), before);
    EXPECT_FALSE(f.state.bank.changed());
    EXPECT_EQ(f.form.text("肥料养分"), "K₂O:50.0");

    // A content text for a name not in the catalogue adds it without acidity.
    f.type("肥料名", "镁肥");
    f.type("肥料养分", "Mg:10");
    save_fertilizer_content(f.w);
    EXPECT_EQ(json_dump(test_document(f.state)["肥料养分"]["百分比(%)"]["镁肥"]),
              json_dump(Json::parse(R"j({"养分": {"Mg": 10.0}})j")));
    EXPECT_EQ(f.form.text("酸碱性"), "");
}

TEST(Settings, PriceFieldShowsTheStoredPriceAndStoresOnReturn) {
    Fixture f;
    // Written straight into the bank. The field stays empty because it still shows 尿素, which has
    // no price.
    test_document(f.state)["肥料养分"]["百分比(%)"]["硫酸钾"]["单价"] = 4.2;
    EXPECT_EQ(f.form.text("单价"), "");
    f.type("肥料名", "硫酸钾");
    choose_fertilizer_name(f.w);
    EXPECT_EQ(f.form.text("单价"), "4.2");

    // Refused texts leave the data bank untouched and say why.
    const std::string before = json_dump(test_document(f.state));
    // Not a number, negative, not finite and a decimal comma: each must be refused.
    for (const char* bad : {"abc", "-1", "nan", "4,2"}) {
        f.type("单价", bad);
        EXPECT_FALSE(store_price(f.w)) << bad;
        EXPECT_EQ(f.form.text("单价"), "4.2");  // what is stored; the message names the text
        ASSERT_FALSE(f.dialogs.messages.empty());
        EXPECT_NE(f.dialogs.messages.back().text.find("单价(元/㎏)"), std::string::npos);
    }
    EXPECT_EQ(json_dump(test_document(f.state)), before);
    EXPECT_FALSE(f.state.bank.changed());

    // Stored in the program's own form; empty removes it.
    f.type("单价", " 3 ");
    // The blanks are dropped and the value is stored as a decimal number, so " 3 " comes back as
    // 3.0.
    EXPECT_TRUE(store_price(f.w));
    EXPECT_EQ(f.form.text("单价"), "3.0");
    EXPECT_EQ(test_document(f.state)["肥料养分"]["百分比(%)"]["硫酸钾"]["单价"], Json(3.0));
    // A content edit keeps the price.
    f.type("肥料养分", "K2O:52");
    // Saving replaces the content of the entry, not the entry, or the price would be lost with it.
    save_fertilizer_content(f.w);
    EXPECT_EQ(f.form.text("单价"), "3.0");
    f.type("单价", "");
    EXPECT_TRUE(store_price(f.w));
    EXPECT_FALSE(test_document(f.state)["肥料养分"]["百分比(%)"]["硫酸钾"].contains("单价"));

    // A name typed but not yet added has no entry to hold a price.
    f.type("肥料名", "新肥");
    f.type("单价", "2");
    // Refused rather than creating an entry that has a price but no content.
    EXPECT_FALSE(store_price(f.w));
    EXPECT_FALSE(test_document(f.state)["肥料养分"]["百分比(%)"].contains("新肥"));

    // Another catalogue shows its own fertiliser's price, or none.
    test_document(f.state)["肥料养分"]["克/升"]["液氮"]["单价"] = 9.5;
    f.type("养分含量类型", "克/升");
    switch_to_content_type(f.w);
    EXPECT_EQ(f.form.text("单价"), "9.5");
    f.type("肥料名", "液钾");
    choose_fertilizer_name(f.w);
    EXPECT_EQ(f.form.text("单价"), "");
}

TEST(Settings, MissingCatalogueSectionIsCreatedWhenShown) {
    Fixture f(R"j({"作物养分": {}})j");
    // This name cannot come from the bank, which has no catalogue here; it stays until a reload
    // finds nothing to show.
    EXPECT_EQ(f.form.text("肥料名"), "尿素");
    EXPECT_TRUE(f.form.choices("肥料名").empty());
    EXPECT_TRUE(test_document(f.state)["肥料养分"]["百分比(%)"].empty());
    reload_fertilizer(f.w);
    EXPECT_EQ(f.form.text("肥料名"), "");
}

// A section in the new folder's file replaces the one in memory whole, and a section it lacks is
// kept. A missing or empty file therefore moves the folder and changes no data, while a file that
// cannot be read as an object stops the move.
TEST(SettingsDataFolder, ChangeMergesTheNewFolderSectionBySection) {
    const std::string full = R"j({"作物养分": {"花生": {"收获物": "果", "氮(N)": 9.0,
        "固态肥": {"耕层厚度": 15}}}, "肥料养分": {"百分比(%)": {"新肥": {"养分": {"N": 1.0}}}},
        "土壤养分": [{"省": "某省"}], "临界养分": {"花生": {}}, "施肥技术": {"花生": {}}})j";
    const std::string catalogue_only =
        R"j({"肥料养分": {"百分比(%)": {"新肥": {"养分": {"N": 1.0}}}}})j";
    struct Case {
        const char* what;
        // Without a value no file is written at all, which differs from an empty file.
        std::optional<std::string> file;  // the new folder's data bank file
        bool moves;
        std::string expected_bank;  // empty: unchanged
    } cases[] = {
        {"full data bank", full, true, json_dump(Json::parse(full))},
        {"only the catalogue", catalogue_only, true, ""},
        {"no data bank", std::nullopt, true, ""},
        {"empty object", std::string("{}"), true, ""},
        {"empty file", std::string(""), true, ""},
        {"unreadable data bank", std::string("{\"作物养分\": "), false, ""},
        {"not an object", std::string("[1, 2]"), false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the fixture, so it is destroyed after it and the folder outlasts the
        // state that points into it.
        const sendrilo::testing::TempFolder tmp;
        Fixture f;
        f.state.back_path_default = tmp.path() / "OV_fold" / "SDR_dataBank";
        f.state.back_path = f.state.back_path_default;
        fs::create_directories(f.state.back_path);
        fs::path target = tmp.path() / "新数据";
        fs::create_directories(target);
        if (c.file) write(target / "data_bank_施肥.txt", *c.file);
        std::string before = json_dump(test_document(f.state));
        f.type("氮", "123");  // not stored: the refresh shows the stored value again
        // The script has to cover both steps: yes to the question, then the folder picked.
        f.dialogs.answers = {true};
        f.dialogs.folders = {target};
        path_change_button(f.w);

        // Moved, the bank is in the new folder at once; else it is written at the end.
        EXPECT_EQ(f.state.bank.changed(), !c.moves);
        // The pointer file lies in the default folder, not in the new one, and holds the path of
        // the new one.
        fs::path pointer = f.state.back_path_default / "back_path.txt";
        if (c.moves) {
            // The file receives the merged bank: one that held only the catalogue has all sections
            // after the move.
            EXPECT_EQ(read_file(target / "data_bank_施肥.txt"), json_dump(test_document(f.state)));
            EXPECT_EQ(f.state.back_path, target);
            EXPECT_EQ(read_file(pointer).value_or("?"), target.string());
            EXPECT_EQ(f.state.bank_path, target / "data_bank_施肥.txt");
            EXPECT_EQ(f.state.record_path, target / "当前记录位置备份.txt");
            EXPECT_EQ(f.form.text(data_path_entry), target.string());
            EXPECT_TRUE(f.dialogs.messages.size() == 1);  // the question only
        } else {
            EXPECT_EQ(f.state.back_path, f.state.back_path_default);
            EXPECT_FALSE(fs::exists(pointer));
            EXPECT_EQ(f.dialogs.messages.back().kind, "error");
            // A file that could not be read may still hold data, so it must keep its exact bytes.
            EXPECT_EQ(read_file(target / "data_bank_施肥.txt"), c.file);  // left alone
        }
        if (std::string(c.what) == "only the catalogue") {
            Json expected = Json::parse(before);
            expected["肥料养分"] = Json::parse(catalogue_only)["肥料养分"];
            EXPECT_EQ(json_dump(test_document(f.state)), json_dump(expected));
            EXPECT_EQ(f.form.text("肥料名"), "新肥");
            EXPECT_EQ(f.form.text("氮"), "5.5");
        } else if (!c.expected_bank.empty()) {
            EXPECT_EQ(json_dump(test_document(f.state)), c.expected_bank);
            EXPECT_EQ(f.form.text("氮"), "9.0");
            EXPECT_EQ(f.form.text("耕层厚度"), "15");
            // Sections are not merged any deeper: the new 花生 has only 耕层厚度, and the old 土壤容重 of
            // 1.2 must not shine through.
            EXPECT_EQ(f.form.text("土壤容重"), "");
        } else {
            EXPECT_EQ(json_dump(test_document(f.state)), before);
            EXPECT_EQ(f.form.text("氮"), "5.5");
        }
    }
}

// Three ways to end without a move: the folder stays, no pointer file is written and the question
// is the only message. The fields are filled from the bank again all the same, which drops texts
// that were typed but not stored.
TEST(SettingsDataFolder, NoCancelOrSameFolderChangeNothingButRefresh) {
    struct Case {
        const char* what;
        bool answer;
        bool chooser_gives_current;
    } cases[] = {{"answer no", false, false},
                 {"chooser cancelled", true, false},
                 {"same folder chosen", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const sendrilo::testing::TempFolder tmp;
        Fixture f;
        f.state.back_path_default = tmp.path() / "OV_fold" / "SDR_dataBank";
        f.state.back_path = f.state.back_path_default;
        fs::create_directories(f.state.back_path);
        f.dialogs.answers = {c.answer};
        // With no folder scripted the chooser counts as cancelled.
        if (c.chooser_gives_current) f.dialogs.folders = {f.state.back_path};
        // Neither text is passed to a handler, so both must give way to the stored 尿素 and 20.
        f.type("肥料名", "硫酸钾");
        f.type("耕层厚度", "99");
        path_change_button(f.w);
        EXPECT_EQ(f.state.back_path, f.state.back_path_default);
        EXPECT_FALSE(fs::exists(f.state.back_path_default / "back_path.txt"));
        EXPECT_EQ(f.dialogs.messages.size(), 1u);
        EXPECT_EQ(f.dialogs.messages[0].title, "提醒");
        EXPECT_EQ(f.dialogs.messages[0].text, "是否更改路径？");
        // The bank counts as changed even though its folder stayed the same.
        EXPECT_TRUE(f.state.bank.changed());
        EXPECT_EQ(f.form.text("肥料名"), "尿素");  // refreshed
        EXPECT_EQ(f.form.text("耕层厚度"), "20");
    }
}
