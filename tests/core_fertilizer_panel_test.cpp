#include "core/fertilizer_panel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "core/formula.h"
#include "core/nutrient_text.h"
#include "engine_fixture.h"
#include "bank_testing.h"

using namespace sendrilo;
using sendrilo::testing::Engine;

namespace {

struct Handlers {
    const char* combo;
    const char* content;
    void (*select)(WorkWindow&);
    void (*enter)(WorkWindow&);
    const char* fertiliser;  // one the catalogue holds
};

const Handlers kHandlers[] = {
    {"氮肥", "N_有效", 氮肥_select, N_有效_Enter, "尿素"},
    {"磷肥", "P_有效", 磷肥_select, P_有效_Enter, "磷酸二铵"},
    {"钾肥", "K_有效", 钾肥_select, K_有效_Enter, "氯化钾"},
    {"钙肥", "Ca_有效", 钙肥_select, Ca_有效_Enter, "石膏"},
    {"硼肥", "B_有效", 硼肥_select, B_有效_Enter, "硼砂"},
    {"钼肥", "Mo_有效", 钼肥_select, Mo_有效_Enter, "钼酸铵"},
    {"铁肥", "Fe_有效", 铁肥_select, Fe_有效_Enter, "硫酸亚铁"},
    {"锌肥", "Zn_有效", 锌肥_select, Zn_有效_Enter, "硫酸锌"},
    {"镁肥", "Mg_有效", 镁肥_select, Mg_有效_Enter, "硫酸镁"},
    {"硫肥", "S_有效", 硫肥_select, S_有效_Enter, "石膏"},
    {"锰肥", "Mn_有效", 锰肥_select, Mn_有效_Enter, "硫酸锰"},
    {"铜肥", "Cu_有效", 铜肥_select, Cu_有效_Enter, "硫酸铜"},
};

std::string file_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST(FertilizerPanel, EachPickShowsItsContentTextAndMarksAHandPick) {
    for (const auto& h : kHandlers) {
        Engine e;
        e.form.set_text(h.combo, h.fertiliser);
        h.select(e.w);
        EXPECT_EQ(e.form.text(h.content), 肥料养分_text_get(e.state, h.fertiliser)) << h.combo;
        EXPECT_FALSE(e.form.text(h.content).empty()) << h.combo;
        EXPECT_EQ(e.state.肥料人工选择标记, 1) << h.combo;

        e.form.set_text(h.combo, "不存在");
        h.select(e.w);
        EXPECT_EQ(e.form.text(h.content), "") << h.combo;
    }
}

TEST(FertilizerPanel, EachReturnStoresItsContentText) {
    for (const auto& h : kHandlers) {
        Engine e;
        e.fill({{"养分含量", "克/升"}, {h.combo, "自配液"}, {h.content, "N：12，P2O5：3"}});
        h.enter(e.w);
        EXPECT_EQ(肥料养分_text_get(e.state, "自配液", "克/升"), "N:12.0,P₂O₅:3.0") << h.combo;
        EXPECT_TRUE(e.state.bank.changed());
        EXPECT_EQ(e.form.text(h.content), "N：12，P2O5：3");  // the panel itself stays
    }
}

TEST(FertilizerPanel, LiquidContentsAreEditedInTheirOwnCatalogue) {
    Engine e;
    e.fill({{"养分含量", "克/升"}, {"氮肥", "尿素硝铵溶液"}});
    氮肥_select(e.w);
    EXPECT_EQ(e.form.text("N_有效"), "N:300.0,P₂O₅:20.0");
    e.form.set_text("N_有效", "N:280,P2O5:20");
    N_有效_Enter(e.w);
    e.form.set_text("N_有效", "");
    氮肥_select(e.w);
    EXPECT_EQ(e.form.text("N_有效"), "N:280.0,P₂O₅:20.0");
    EXPECT_EQ(肥料养分_text_get(e.state, "尿素"), "N:46.0");

    // An empty combo box stores under the empty name.
    e.fill({{"钾肥", ""}, {"K_有效", "K2O:50"}});
    K_有效_Enter(e.w);
    EXPECT_EQ(肥料养分_text_get(e.state, "", "克/升"), "K₂O:50.0");
}

TEST(FertilizerPanel, SpecialFertilisersToggle) {
    Engine e;
    struct Step {
        const char* picked;
        const char* shown;
        const char* content;
    } steps[] = {
        {"根瘤菌", "根瘤菌", ""},
        {"硫酸钴", "根瘤菌,硫酸钴", "Co:21.0,S:11.0"},
        {"根瘤菌", "硫酸钴", ""},
        {"无", "硫酸钴,无", ""},
        {"硫酸钴", "无", "Co:21.0,S:11.0"},  // removed, and its content still shown
        {"无", "", ""},
    };
    for (const auto& s : steps) {
        e.form.set_text("特种肥料", s.picked);
        特种肥料_select(e.w);
        EXPECT_EQ(e.form.text("特种肥料"), s.shown) << s.picked;
        EXPECT_EQ(e.form.text("特种肥料_有效"), s.content) << s.picked;
    }
    EXPECT_EQ(e.state.肥料人工选择标记, 1);
}

TEST(FertilizerPanel, SpecialContentIsStoredOnlyForASingleFertiliser) {
    Engine e;
    e.fill({{"特种肥料", "根瘤菌,硫酸钴"}, {"特种肥料_有效", "Co:20"}});
    特种肥料_有效_Enter(e.w);
    ASSERT_EQ(e.dialogs.messages.size(), 1u);
    EXPECT_EQ(e.dialogs.messages[0].title, "提醒");
    EXPECT_EQ(
        e.dialogs.messages[0].text,
        "已选择多种特种肥料（根瘤菌,硫酸钴），无法确定养分含量属于哪一种。请只保留一种特种肥料"
        "后再按回车保存。");
    EXPECT_FALSE(e.catalogue().contains("根瘤菌,硫酸钴"));
    EXPECT_FALSE(e.state.bank.changed());

    e.form.set_text("特种肥料", "硫酸钴");
    特种肥料_有效_Enter(e.w);
    EXPECT_EQ(肥料养分_text_get(e.state, "硫酸钴"), "Co:20.0");
}

TEST(FertilizerPanel, FormAndContentTypeFollowEachOther) {
    Engine e;
    e.form.set_text("pH", "");
    e.form.set_text("养分含量", "克/升");
    养分含量类型_select(e.w);
    EXPECT_EQ(e.form.text("肥料形态"), "液态肥");
    EXPECT_EQ(e.form.text("氮肥"), "尿素硝铵溶液");
    EXPECT_EQ(e.form.text("钙肥"), "螯合钙");  // pH 6 when the field does not read

    e.form.set_text("肥料形态", "固态肥");
    肥料形态_select(e.w);
    EXPECT_EQ(e.form.text("养分含量"), "百分比(%)");
    EXPECT_EQ(e.form.text("氮肥"), "尿素");
    EXPECT_EQ(e.form.text("钙肥"), "钙镁磷肥");

    e.form.set_text("pH", "7.5");
    e.form.set_text("肥料形态", "颗粒肥");  // a solid form: percent, as the formula reads it
    肥料形态_select(e.w);
    EXPECT_EQ(e.form.text("养分含量"), "百分比(%)");
}

TEST(FertilizerPanel, TechniqueTextIsWrittenAndOpened) {
    Engine e;
    auto dir =
        std::filesystem::temp_directory_path() / ("sendrilo_panel_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    e.state.back_path = dir;

    show_fertilizer(e.w, "第一段很长的技术内容。");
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
    EXPECT_EQ(e.dialogs.opened.size(), 3u);
    EXPECT_TRUE(e.dialogs.messages.empty());
    std::filesystem::remove_all(dir);
}
