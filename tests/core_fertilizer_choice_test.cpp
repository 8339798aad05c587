/*
 * Checks how a catalogue, found under 肥料养分 and then its unit, is sorted into lists by nutrient and
 * acidity, and how such lists become the choices on the form. 肥料选择 narrows the main lists by pH,
 * picks a fertiliser for each box and writes its contents into the paired field ending in _有效, so
 * box and content text have to change together. It also brings w.special_fertilizers in line with
 * the 特种肥料 box. Target yields depend on the crop name alone and need just a form.
 */
#include "core/presenters/fertilizer_choice.h"

#include <gtest/gtest.h>

#include "bank_testing.h"
#include "commands/bank_catalogue.h"
#include "core/model/nutrient_text.h"
#include "engine_fixture.h"

using namespace sendrilo;
using sendrilo::testing::Engine;

using Names = std::vector<std::string>;

TEST(FertilizerChoice, ClassifiesByJoinedKeysAndAcidity) {
    Engine e;
    Json& cat = DataBankTesting::sections(e.state.bank)["肥料养分"]["百分比(%)"];
    cat["镍肥"] = Json::parse(R"j({"养分": {"N": 5.0, "Ni": 1.0}, "酸碱性": "中性"})j");
    cat["硅硫肥"] = Json::parse(R"j({"养分": {"S": 5.0, "Si": 1.0}})j");
    cat["无养分"] = Json::parse(R"j({"酸碱性": "中性"})j");
    FertilizerLists l = fertilizer_lists(e.state);

    // 镍肥 holds N 5.0 but is missing here because its key Ni hides the N; it is listed under 镍
    // instead.
    EXPECT_EQ(l.氮,
              (Names{"尿素", "硫酸铵", "钼酸铵", "磷酸二铵", "硫酸钾复合肥", "硝酸钙", "磷酸脲"}));
    EXPECT_EQ(l.磷, (Names{"磷酸二铵", "过磷酸钙", "钙镁磷肥", "硫酸钾复合肥", "磷酸脲"}));
    EXPECT_EQ(l.钾, (Names{"氯化钾", "硫酸钾", "硫酸钾复合肥"}));
    EXPECT_EQ(l.钙, (Names{"过磷酸钙", "钙镁磷肥", "石膏", "硝酸钙", "硅肥"}));
    EXPECT_EQ(l.镍, (Names{"镍肥"}));
    // Catalogue order is kept and 硅硫肥 was added after the stock entries, so it would be last here
    // if its S counted.
    EXPECT_EQ(l.硫.back(), "硫酸钴");  // 硅硫肥 holds Si as well
    // 弱碱性 counts as alkaline; built-in names come first and are not repeated.
    EXPECT_EQ(l.碱性, (Names{"碳酸氢铵", "钙镁磷肥", "生石灰", "熟石灰", "碳酸石灰", "钢渣磷肥",
                             "脱氟磷肥", "磷矿粉", "硝酸钙", "硼砂", "硅肥"}));
    EXPECT_EQ(l.酸性.size(), 6u + 6u);  // 硫酸亚铁 … 硫酸钴, 磷酸脲 appended

    // Missing acidity and nutrients are filled in without marking the data bank changed.
    EXPECT_EQ(cat["硅硫肥"]["酸碱性"], "中性");
    // An empty object, not null: the missing 养分 was really created as a map.
    EXPECT_EQ(json_dump(cat["无养分"]["养分"]), "{}");
    EXPECT_FALSE(e.state.bank.changed());

    // A missing catalogue is created empty.
    FertilizerLists none = fertilizer_lists(e.state, "毫克/升");
    EXPECT_TRUE(none.氮.empty());
    EXPECT_TRUE(e.bank()["肥料养分"].contains("毫克/升"));
}

TEST(FertilizerChoice, PHFiltersTheMainLists) {
    struct Case {
        // At 6.5 the acid fertilisers such as 硫酸铵, 过磷酸钙 and 氯化钾 drop out. At 7.0, which already
        // counts as the other side, the alkaline 硝酸钙, 钙镁磷肥 and 硅肥 drop out instead. At 14.0 the
        // lists stay whole.
        double pH;
        Names 氮, 磷, 钾, 钙;
    } cases[] = {
        {6.5,
         {"尿素", "钼酸铵", "磷酸二铵", "硫酸钾复合肥", "硝酸钙"},
         {"磷酸二铵", "钙镁磷肥", "硫酸钾复合肥"},
         {"硫酸钾", "硫酸钾复合肥", "钾"},
         {"钙镁磷肥", "石膏", "硝酸钙", "硅肥", "钾"}},
        {7.0,
         {"尿素", "硫酸铵", "钼酸铵", "磷酸二铵", "硫酸钾复合肥", "磷酸脲"},
         {"磷酸二铵", "过磷酸钙", "硫酸钾复合肥", "磷酸脲"},
         {"氯化钾", "硫酸钾", "硫酸钾复合肥", "钾"},
         {"过磷酸钙", "石膏", "钾"}},
        {14.0,
         {"尿素", "硫酸铵", "钼酸铵", "磷酸二铵", "硫酸钾复合肥", "硝酸钙", "磷酸脲"},
         {"磷酸二铵", "过磷酸钙", "钙镁磷肥", "硫酸钾复合肥", "磷酸脲"},
         {"氯化钾", "硫酸钾", "硫酸钾复合肥", "钾"},
         {"过磷酸钙", "钙镁磷肥", "石膏", "硝酸钙", "硅肥", "钾"}},
    };
    for (const auto& c : cases) {
        // A fresh engine for each case, since the catalogue gains an entry and the call rewrites
        // the form.
        Engine e;
        // An acid fertiliser whose name is part of "硫酸钾" stays in the potassium list, and
        // then also in the calcium list.
        e.catalogue()["钾"] =
            Json::parse(R"j({"养分": {"K₂O": 50.0, "Ca": 1.0}, "酸碱性": "酸性"})j");
        肥料选择(e.w, "固态肥", "百分比(%)", c.pH);
        EXPECT_EQ(e.form.choices("氮肥"), c.氮) << c.pH;
        EXPECT_EQ(e.form.choices("磷肥"), c.磷) << c.pH;
        EXPECT_EQ(e.form.choices("钾肥"), c.钾) << c.pH;
        EXPECT_EQ(e.form.choices("钙肥"), c.钙) << c.pH;
        EXPECT_EQ(e.form.text("氮肥"), c.氮.front());
        EXPECT_EQ(e.form.text("钙肥"), c.钙.front());
        // The content text must belong to the fertiliser now in the box, which differs by case:
        // 钙镁磷肥 at 6.5, 过磷酸钙 at 7.0.
        EXPECT_EQ(e.form.text("Ca_有效"), content_text_of(e.state, c.钙.front()));
    }
}

TEST(FertilizerChoice, KeepsTraceChoicesResetsMainOnesAndSetsTheExtraFertilizer) {
    Engine e;
    e.fill({{"氮肥", "磷酸二铵"},
            {"N_有效", "N:18.0"},
            {"硼肥", "硼砂"},
            {"B_有效", "B:15.0"},
            {"锌肥", "不在表中"},
            {"Zn_有效", "Zn:1"},
            {"特种肥料_有效", "Co:5"}});
    // An earlier extra choice, to show that it is replaced and not added to.
    e.w.special_fertilizers = {"ARC菌剂"};
    肥料选择(e.w, "固态肥", "百分比(%)", 6.5);
    // 磷酸二铵 is still on the nitrogen list at pH 6.5, yet a main box goes back to the first entry of
    // its list.
    EXPECT_EQ(e.form.text("氮肥"), "尿素");
    EXPECT_EQ(e.form.text("N_有效"), "N:46.0");
    EXPECT_EQ(e.form.text("硼肥"), "硼砂");
    EXPECT_EQ(e.form.text("B_有效"), "B:15.0");  // an edited content text stays with a kept choice
    // The old name is not on the zinc list, so the choice is replaced and its content text is
    // rewritten with it.
    EXPECT_EQ(e.form.text("锌肥"), "硫酸锌");
    EXPECT_EQ(e.form.text("Zn_有效"), "Zn:23.0,S:11.0");
    // The pH filter leaves this list alone: 硫酸铵 and 过磷酸钙 are still offered at 6.5, though the
    // nitrogen and calcium lists drop them at that pH.
    EXPECT_EQ(e.form.choices("硫肥"),
              (Names{"硫酸铵", "过磷酸钙", "硫酸钾", "硫酸钾复合肥", "石膏", "硫酸镁", "硫酸亚铁",
                     "硫酸锌", "硫酸锰", "硫酸铜", "硫酸钴"}));
    // The crop's own 特种肥料 alone, with its own content line: what the box shows is chosen.
    EXPECT_EQ(e.form.text("特种肥料"), "根瘤菌");
    // 根瘤菌 has no contents to show, so the earlier Co:5 has to be cleared or it would be taken for
    // its own.
    EXPECT_EQ(e.form.text("特种肥料_有效"), "");
    EXPECT_EQ(e.w.special_fertilizers, (Names{"根瘤菌"}));
    EXPECT_FALSE(e.w.人工选择);

    // The liquid catalogue; an empty list empties the pair.
    e.catalogue("克/升").erase("液体铜肥");
    肥料选择(e.w, "液态肥", "克/升", 6.5);
    EXPECT_EQ(e.form.text("氮肥"), "尿素硝铵溶液");
    // The text gives the whole contents of the fertiliser, not just the nitrogen it was chosen
    // for.
    EXPECT_EQ(e.form.text("N_有效"), "N:300.0,P₂O₅:20.0");
    EXPECT_EQ(e.form.text("铜肥"), "");
    EXPECT_EQ(e.form.text("Cu_有效"), "");
}

TEST(FertilizerChoice, OtherCropsGetSilicon) {
    Engine e("玉米");
    肥料选择(e.w, "固态肥", "百分比(%)", 6.5);
    EXPECT_EQ(e.form.text("特种肥料"), "硅肥");
    // The Ca in this content is also what puts 硅肥 on the calcium list.
    EXPECT_EQ(e.form.text("特种肥料_有效"), "SiO₂:20.0,Ca:30.0");
    EXPECT_EQ(e.w.special_fertilizers, (Names{"硅肥"}));
}

TEST(FertilizerChoice, TargetYieldChoicesByCrop) {
    struct Case {
        const char* crop;
        std::size_t count;
        const char* first;
        // The preset yield lies inside the list and is not its first entry: 花生 offers 200 to 1500
        // and starts at 450.
        const char* chosen;
        const char* last;
    } cases[] = {
        {"花生", 20, "200", "450", "1500"},     {"马铃薯", 10, "2000", "6000", "10000"},
        {"甘蔗", 11, "5000", "10000", "15000"}, {"苹果", 9, "2000", "4500", "6000"},
        {"西瓜", 11, "1000", "6000", "10000"},
    };
    for (const auto& c : cases) {
        MemoryForm form(c.crop);
        set_target_yields(form, c.crop);
        auto list = form.choices("目标产量");
        // Stops the test on a wrong count, because front and back must not be called on an empty
        // list.
        ASSERT_EQ(list.size(), c.count) << c.crop;
        EXPECT_EQ(list.front(), c.first);
        EXPECT_EQ(list.back(), c.last);
        EXPECT_EQ(form.text("目标产量"), c.chosen);
        // The chosen text must also read as a number, here the same one, for example 450.
        EXPECT_EQ(*form.number("目标产量"), std::stod(c.chosen));
    }
    MemoryForm form;
    // An empty crop name is accepted and leaves the box without choices.
    set_target_yields(form, "");
    EXPECT_TRUE(form.choices("目标产量").empty());
}
