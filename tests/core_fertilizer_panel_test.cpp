/*
 * Plays the user at the fertiliser panel: a test writes a name or a content text into the form,
 * calls the panel's handler and reads back the form, the data bank or the recorded dialogs. A pick
 * copies content from the catalogue into the slot's content field; a store goes the other way and
 * shows the text as it was stored. 养分含量 decides which catalogue both work on, so tests of liquid
 * fertilisers set it first. Each test builds its own Engine, so no edit or hand-pick mark carries
 * over.
 */
#include "core/presenters/fertilizer_panel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include <unistd.h>

#include "bank_testing.h"
#include "commands/bank_catalogue.h"
#include "core/model/nutrient_text.h"
#include "core/presenters/formula.h"
#include "engine_fixture.h"
#include "temp_folder.h"

using namespace sendrilo;
using sendrilo::testing::Engine;

namespace {

// A fertiliser the catalogue holds, for each nutrient's slot of the panel.
struct SlotCase {
    // Refers into the list fertilizer_panel() gives, so that list has to outlive the cases.
    const PanelSlot& slot;
    const char* fertilizer;
};

// A slot with a nutrient but no entry here is reported and left out, so a slot added to the panel
// fails the tests until it gets a fertiliser. 石膏 stands twice because it brings both calcium and
// sulphur.
std::vector<SlotCase> nutrient_slots() {
    const std::map<std::string, const char*> known{
        {"氮肥", "尿素"},   {"磷肥", "磷酸二铵"}, {"钾肥", "氯化钾"},   {"钙肥", "石膏"},
        {"硼肥", "硼砂"},   {"钼肥", "钼酸铵"},   {"铁肥", "硫酸亚铁"}, {"锌肥", "硫酸锌"},
        {"镁肥", "硫酸镁"}, {"硫肥", "石膏"},     {"锰肥", "硫酸锰"},   {"铜肥", "硫酸铜"}};
    std::vector<SlotCase> cases;
    for (const auto& slot : fertilizer_panel()) {
        if (!slot.nutrient) continue;
        auto it = known.find(slot.combo);
        EXPECT_TRUE(it != known.end()) << "no case for " << slot.combo;
        if (it != known.end()) cases.push_back({slot, it->second});
    }
    return cases;
}

std::string file_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST(FertilizerPanel, EachPickShowsItsContentTextAndMarksAHandPick) {
    for (const auto& h : nutrient_slots()) {
        // A new Engine for each slot, so a mark set by an earlier slot's pick cannot pass for this
        // one's.
        Engine e;
        e.form.set_text(h.slot.combo, h.fertilizer);
        panel_pick(e.w, h.slot);
        EXPECT_EQ(e.form.text(h.slot.content), content_text_of(e.state, h.fertilizer))
            << h.slot.combo;
        // Without this, two empty texts would also count as a match.
        EXPECT_FALSE(e.form.text(h.slot.content).empty()) << h.slot.combo;
        EXPECT_TRUE(e.w.人工选择) << h.slot.combo;

        e.form.set_text(h.slot.combo, "不存在");
        panel_pick(e.w, h.slot);
        EXPECT_EQ(e.form.text(h.slot.content), "") << h.slot.combo;
    }
}

TEST(FertilizerPanel, EachReturnStoresItsContentText) {
    for (const auto& h : nutrient_slots()) {
        Engine e;
        // Full-width punctuation and plain digits go in; the stored text has ASCII marks,
        // subscripts and one decimal, so 12 becomes 12.0.
        e.fill(
            {{"养分含量", "克/升"}, {h.slot.combo, "自配液"}, {h.slot.content, "N：12，P2O5：3"}});
        panel_store(e.w, h.slot);
        EXPECT_EQ(content_text_of(e.state, "自配液", "克/升"), "N:12.0,P₂O₅:3.0") << h.slot.combo;
        EXPECT_TRUE(e.state.bank.changed());
        EXPECT_EQ(e.form.text(h.slot.content), "N:12.0,P₂O₅:3.0");  // as stored
    }
}

TEST(FertilizerPanel, LiquidContentsAreEditedInTheirOwnCatalogue) {
    Engine e;
    e.fill({{"养分含量", "克/升"}, {"氮肥", "尿素硝铵溶液"}});
    panel_pick(e.w, *panel_slot("氮肥"));
    EXPECT_EQ(e.form.text("N_有效"), "N:300.0,P₂O₅:20.0");
    e.form.set_text("N_有效", "N:280,P2O5:20");
    panel_store(e.w, *panel_slot("氮肥"));
    // Blanked so that the next pick has to fetch the edited content from the catalogue; otherwise
    // the text left by the store would satisfy the check.
    e.form.set_text("N_有效", "");
    panel_pick(e.w, *panel_slot("氮肥"));
    EXPECT_EQ(e.form.text("N_有效"), "N:280.0,P₂O₅:20.0");
    EXPECT_EQ(content_text_of(e.state, "尿素"), "N:46.0");

    // An empty combo box stores under the empty name.
    e.fill({{"钾肥", ""}, {"K_有效", "K2O:50"}});
    panel_store(e.w, *panel_slot("钾肥"));
    EXPECT_EQ(content_text_of(e.state, "", "克/升"), "K₂O:50.0");
}

TEST(FertilizerPanel, ExtraFertilizersToggle) {
    Engine e;
    struct Step {
        const char* picked;
        const char* shown;
        const char* content;
    } steps[] = {
        {"根瘤菌", "根瘤菌", ""},
        {"硫酸钴", "根瘤菌,硫酸钴", "Co:21.0,S:11.0"},
        {"根瘤菌", "硫酸钴", "Co:21.0,S:11.0"},  // the content of what is still chosen
        {"无", "硫酸钴,无", ""},
        {"硫酸钴", "无", ""},
        {"无", "", ""},
    };
    // The steps share one Engine and build on each other. set_text leaves just the picked name in
    // the box, so the names chosen before must be remembered elsewhere. A name not yet chosen is
    // added at the end, a chosen one is taken out, and 无 is toggled like the rest; while it is in
    // the list the content stays blank, even beside 硫酸钴.
    for (const auto& s : steps) {
        e.form.set_text("特种肥料", s.picked);
        choose_special_fertilizer(e.w);
        EXPECT_EQ(e.form.text("特种肥料"), s.shown) << s.picked;
        EXPECT_EQ(e.form.text("特种肥料_有效"), s.content) << s.picked;
    }
    EXPECT_TRUE(e.w.人工选择);
}

TEST(FertilizerPanel, ExtraContentIsStoredOnlyForASingleFertilizer) {
    Engine e;
    e.fill({{"特种肥料", "根瘤菌,硫酸钴"}, {"特种肥料_有效", "Co:20"}});
    store_special_content(e.w);
    ASSERT_EQ(e.dialogs.messages.size(), 1u);
    EXPECT_EQ(e.dialogs.messages[0].title, "提醒");
    EXPECT_EQ(
        e.dialogs.messages[0].text,
        "已选择多种特种肥料（根瘤菌,硫酸钴），无法确定养分含量属于哪一种。请只保留一种特种肥料"
        "后再按回车保存。");
    EXPECT_FALSE(e.catalogue().contains("根瘤菌,硫酸钴"));
    EXPECT_FALSE(e.state.bank.changed());

    // The typed Co:20 is still in its field after the refusal. Storing replaces the whole content,
    // so the sulphur 硫酸钴 had before is gone.
    e.form.set_text("特种肥料", "硫酸钴");
    store_special_content(e.w);
    EXPECT_EQ(content_text_of(e.state, "硫酸钴"), "Co:20.0");
}

TEST(FertilizerPanel, FormAndContentTypeFollowEachOther) {
    Engine e;
    e.form.set_text("pH", "");
    e.form.set_text("养分含量", "克/升");
    choose_content_type(e.w);
    EXPECT_EQ(e.form.text("肥料形态"), "液态肥");
    EXPECT_EQ(e.form.text("氮肥"), "尿素硝铵溶液");
    EXPECT_EQ(e.form.text("钙肥"), "螯合钙");  // pH 6 when the field does not read

    e.form.set_text("肥料形态", "固态肥");
    choose_fertilizer_form(e.w);
    EXPECT_EQ(e.form.text("养分含量"), "百分比(%)");
    EXPECT_EQ(e.form.text("氮肥"), "尿素");
    EXPECT_EQ(e.form.text("钙肥"), "钙镁磷肥");

    e.form.set_text("pH", "7.5");
    e.form.set_text("肥料形态", "颗粒肥");  // a solid form: percent, as the formula reads it
    choose_fertilizer_form(e.w);
    EXPECT_EQ(e.form.text("养分含量"), "百分比(%)");
}

TEST(FertilizerPanel, TechniqueTextIsWrittenAndOpened) {
    Engine e;
    const sendrilo::testing::TempFolder tmp;
    const std::filesystem::path& dir = tmp.path();
    e.state.back_path = dir;

    show_fertilizer(e.w, "第一段很长的技术内容。");
    // Shorter than the first text on purpose: the file must be replaced whole, with no tail of the
    // longer text left behind.
    show_fertilizer(e.w, "短。");
    EXPECT_EQ(file_text(dir / "技术内容.txt"), "短。");
    ASSERT_EQ(e.dialogs.opened.size(), 2u);
    EXPECT_EQ(e.dialogs.opened[1], dir / "技术内容.txt");

    e.form.set_text("肥料形态", "液态肥");
    施肥技术(e.w);
    EXPECT_EQ(file_text(dir / "技术内容.txt"), "请按常规高产栽培技术施肥。");

    // A folder that cannot be written: nothing is opened, nothing said.
    e.state.back_path = dir / "无此文件夹";
    show_fertilizer(e.w, "x");
    // Still three: two calls of show_fertilizer and one of 施肥技术, with none added by the failed
    // write.
    EXPECT_EQ(e.dialogs.opened.size(), 3u);
    EXPECT_TRUE(e.dialogs.messages.empty());
}
