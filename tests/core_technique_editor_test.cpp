/*
 * Drives the technique editor through an in-memory form, with no real window, and checks what
 * lands in the bank document. A test loads a JSON document, initialises the editor, then imitates
 * the user by setting form fields and calling the matching handler. Setting a field alone triggers
 * nothing; the handler call stands for the key release or the confirmed choice. The document and
 * the form are shared by the handlers, so later expectations in a test build on earlier steps.
 */
#include "core/presenters/technique_editor.h"

#include <gtest/gtest.h>
#include "bank_testing.h"
#include "tests/test_doubles.h"

using namespace sendrilo;

namespace {

struct Editor {
    // Members are initialised in declaration order, so state and form must stay above e, which is
    // built from them.
    AppState state;
    MemoryFieldForm form;
    TechniqueEditor e{state, form, "", ""};

    explicit Editor(const char* bank = R"j({"施肥技术": {}})j") {
        // The document has to be in place before the editor is initialised, because initialisation
        // adds missing entries to it and loads the first text into the form.
        test_document(state) = Json::parse(bank);
        init_technique_editor(e);
    }
    // Typing ends with a key release in the text area.
    void type(const std::string& text) {
        form.set_text(kTechniqueTextField, text);
        save_skill_crop(e);
    }
    // The JSON pointer limits the view to the technique section, so tests index it by crop and
    // then by fertilizer form.
    TestDocument texts() { return TestDocument(state.bank, Json::json_pointer("/施肥技术")); }
};

}  // namespace

TEST(TechniqueEditor, OpensOnPeanutSolidAndAddsTheMissingEntries) {
    Editor ed(R"j({"作物养分": {}})j");
    EXPECT_EQ(ed.form.text("fertilizer_label"), "花生固态肥施肥技术");
    EXPECT_EQ(ed.form.choices("fertilizer"), (std::vector<std::string>{"固态肥", "液态肥"}));
    EXPECT_TRUE(ed.form.choices("crop").empty());
    EXPECT_EQ(ed.form.text(kTechniqueTextField), "");
    // An empty text is no technique: nothing is stored for the form.
    EXPECT_EQ(json_dump(ed.texts()), json_dump(Json::parse(R"j({"花生": {}})j")));
    EXPECT_FALSE(ed.state.bank.changed());
}

TEST(TechniqueEditor, StoresOnKeyReleaseWithSubscriptsAndOneFinalLineFeed) {
    // A null stored value means that no entry may exist. Trailing line feeds collapse to one in
    // the document and vanish when shown, while leading and inner empty lines survive. In "CO5
    // K2SO4" the 5 after O and the 2 after K become subscripts, but the 4 stays.
    struct Case {
        const char* typed;
        const char* stored;
        const char* shown_again;
    } cases[] = {
        {"基施P2O5和K2O", "基施P₂O₅和K₂O\n", "基施P₂O₅和K₂O"},
        {"", nullptr, ""},
        {"第一行\n第二行\n", "第一行\n第二行\n", "第一行\n第二行"},
        {"末尾多行\n\n\n", "末尾多行\n", "末尾多行"},
        {"\n\n中间\n\n空行", "\n\n中间\n\n空行\n", "\n\n中间\n\n空行"},
        {"CO5 K2SO4", "CO₅ K₂SO4\n", "CO₅ K₂SO4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Editor ed;
        ed.type(c.typed);
        auto stored = [&] {
            // Looks the key up first, so an absent entry compares as a null Json instead of being
            // read through a const object, which must not be indexed by a missing key.
            const Json peanut = ed.texts()["花生"];
            return peanut.contains("固态肥") ? peanut["固态肥"] : Json();
        };
        EXPECT_EQ(ed.state.bank.changed(), c.stored != nullptr);
        EXPECT_EQ(stored(), c.stored ? Json(c.stored) : Json());
        EXPECT_EQ(ed.form.text(kTechniqueTextField),
                  c.typed);  // the text area keeps what was typed
        show_skill_text(ed.e);
        EXPECT_EQ(ed.form.text(kTechniqueTextField), c.shown_again);
        // Showing and releasing keys again and again does not let the text grow.
        for (int i = 0; i < 3; ++i) {
            save_skill_crop(ed.e);
            show_skill_text(ed.e);
        }
        EXPECT_EQ(stored(), c.stored ? Json(c.stored) : Json());
    }
}

TEST(TechniqueEditor, FormerWaterSolubleTextMovesToLiquid) {
    Editor ed(R"j({"施肥技术": {"花生": {"固态肥": "固\n", "水溶肥": "水溶\n", "液态肥": "液\n"},
                                "大豆": "旧文本", "玉米": {"水溶肥": "玉米水溶\n"}}})j");
    // With both keys present the former text wins: "水溶" replaces "液" under 液态肥, and the old key
    // disappears.
    EXPECT_EQ(json_dump(ed.texts()["花生"]),
              json_dump(Json::parse(R"j({"固态肥": "固\n", "液态肥": "水溶\n"})j")));
    EXPECT_EQ(ed.form.text(kTechniqueTextField), "固");
    ed.form.set_text("fertilizer", "液态肥");
    fertilizer_select(ed.e);
    EXPECT_EQ(ed.form.text(kTechniqueTextField), "水溶");
    EXPECT_EQ(ed.form.text("fertilizer_label"), "花生液态肥施肥技术");

    ed.form.set_text("crop", "玉米");
    crop_select(ed.e);
    EXPECT_EQ(json_dump(ed.texts()["玉米"]),
              json_dump(Json::parse(R"j({"液态肥": "玉米水溶\n"})j")));
    EXPECT_EQ(ed.form.text(kTechniqueTextField), "玉米水溶");

    ed.form.set_text("crop", "大豆");  // an entry that is not a map becomes an empty one
    crop_select(ed.e);
    EXPECT_EQ(json_dump(ed.texts()["大豆"]), json_dump(Json::parse(R"j({})j")));
    // Moving old keys and replacing a non-map entry do not mark the bank as changed; typing a text
    // does.
    EXPECT_FALSE(ed.state.bank.changed());

    ed.form.set_text("fertilizer", "水溶肥");  // typed by hand: shown empty, nothing lost
    fertilizer_select(ed.e);
    EXPECT_EQ(ed.form.text(kTechniqueTextField), "");
    EXPECT_EQ(ed.texts()["花生"]["液态肥"], "水溶\n");
}

TEST(TechniqueEditor, ATypedCropNeverReceivesAnotherCropsText) {
    Editor ed(
        R"j({"施肥技术": {"花生": {"固态肥": "花生的\n"}, "大豆": {"固态肥": "大豆的\n"}}})j");
    ed.form.set_text("crop", "大豆");  // typed, not yet confirmed
    ed.type("花生的改");
    // The save goes to the crop that was last selected, not to the name now standing in the crop
    // field. Otherwise the peanut text would overwrite the soybean one.
    EXPECT_EQ(ed.texts()["花生"]["固态肥"], "花生的改\n");
    EXPECT_EQ(ed.texts()["大豆"]["固态肥"], "大豆的\n");
    crop_select(ed.e);  // Return or leaving the crop field
    EXPECT_EQ(ed.form.text(kTechniqueTextField), "大豆的");
    EXPECT_EQ(ed.form.text("fertilizer_label"), "大豆固态肥施肥技术");
    ed.type("大豆的改");
    EXPECT_EQ(ed.texts()["大豆"]["固态肥"], "大豆的改\n");
    EXPECT_EQ(ed.texts()["花生"]["固态肥"], "花生的改\n");

    ed.form.set_text("crop", "");  // an empty crop name is a crop like any other
    crop_select(ed.e);
    ed.type("无名");
    EXPECT_EQ(ed.texts()[""]["固态肥"], "无名\n");
}

TEST(TechniqueEditor, StoreCreatesTheSectionWhenItWasReplacedMeanwhile) {
    Editor ed;
    // Removes the section that initialisation had created, so the save has to rebuild both the
    // section and the crop entry.
    test_document(ed.state) = Json::object();  // e.g. a restore while the editor is open
    ed.type("文本");
    EXPECT_EQ(ed.texts()["花生"]["固态肥"], "文本\n");
}

TEST(TechniqueEditor, FontSizeFollowsTheFrameWidth) {
    // The expected sizes fit the width divided by 30 and rounded down: 860 / 30 is 28.67, giving
    // 28, and 100 / 30 is 3.33, giving 3.
    EXPECT_EQ(skill_font_size(860), 28);
    EXPECT_EQ(skill_font_size(430), 14);
    EXPECT_EQ(skill_font_size(100), 3);
    EXPECT_EQ(skill_font_size(0), 0);
}
