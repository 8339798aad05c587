/*
 * Runs the formula commands from a filled form to the finished document: a test sets fields, calls
 * 精准配方 or 快捷配方 on the window, then reads the documents handed over, the recorded dialogs and the
 * form. A stopped run shows a dialog and hands over no document, so the tests look at both. Stored
 * plots give full tables with all parts working together, while the Plain fixture takes the soil
 * supply out so that amounts can be worked by hand. The hand-pick flag of the window is shared
 * state: it decides whether a run may swap fertilisers, and a finished formula clears it.
 */
#include "core/presenters/formula.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "bank_testing.h"
#include "core/model/nutrient_text.h"
#include "core/presenters/critical_values.h"
#include "core/presenters/fertilizer_choice.h"
#include "core/presenters/fertilizer_panel.h"
#include "core/presenters/record_display.h"
#include "engine_fixture.h"

using namespace sendrilo;
using sendrilo::testing::Engine;

namespace {

using Table = std::vector<std::vector<std::string>>;

// The precaution texts are compared as whole strings, so line breaks and trailing spaces count.
// They are joined in the order in which the document shows them.
const char* const kFirst =
    "该文档推荐的施肥用量为条施在播种沟的用量，如果播种前撒施在垄面再浅旋耕的话，用量增加2～3倍"
    "才能达到预期效果。\n";
const char* const kChlorine = "花生对氯敏感，如果土壤不缺氯，不宜使用含氯肥料。\n";
const char* const kBoron = "花生是需硼比较多的作物，该地缺硼，施用硼肥能增产。\n";
const char* const kIron = "花生是需铁比较多的作物，该地缺铁，施用铁肥能增产。\n";
// This block brings its own blank line in front and ends in a line of spaces; both are part of the
// expected text.
const char* const kSaline =
    "\n该地块属于盐碱地，特别需要避免或减轻盐害，除了施用磷酸脲降盐外，还可以采取如下措施：\n"
    "1、土壤监测：定期检测土壤pH值和含盐量（目标pH≤8.5，含盐量＜0.3%）。\n"
    "2、抗逆调节：苗期喷施5%氨基寡糖素1000倍液或芸苔素内酯，增强抗盐碱能力。\n"
    "3、忌氯肥：避免使用含氯化肥，加重盐害。\n"
    "4、采用滴灌或喷灌，避免大水漫灌导致盐分上移。\n"
    "5、苗期控水促根下扎，开花下针期和结荚期保持土壤湿润（田间持水量60-70%）。\n"
    "6、增施有机肥：每亩施用腐熟农家肥3-5吨或商品有机肥500-800公斤，改善土壤团粒结构，降低盐分。\n"
    "7、播种后覆盖地膜或秸秆（厚度5-10厘米），减少水分蒸发，抑制盐分上移。\n"
    "\n        ";

Table table_of(const FormulaDocument& doc) {
    Table t;
    for (const auto& row : doc.data_list) {
        std::vector<std::string> cells;
        // get throws for a cell that is not text, so a number in the table would fail the test and
        // not be converted.
        for (const auto& cell : row) cells.push_back(cell.get<std::string>());
        t.push_back(cells);
    }
    return t;
}

// The rows below the header.
Table rows_of(const Engine& e) {
    // The ASSERT macros cannot be used in a function that returns a value, so the failure is
    // recorded here and the check below keeps back() off an empty list.
    EXPECT_EQ(e.docs.documents.size(), 1u);
    if (e.docs.documents.empty()) return {};
    Table t = table_of(e.docs.documents.back());
    // The header is checked once here and then dropped, so the expected tables list only
    // fertiliser rows.
    EXPECT_EQ(t.front(), (std::vector<std::string>{"肥料类型", "肥料品种、有效成分及用量"}));
    t.erase(t.begin());
    return t;
}

// A plain plot for the worked examples: no soil supply (correction factor 0), every use
// efficiency 0.5, target 400 kg per mu (needs = 60 × the crop value), pH 6.5, organic matter
// above 30, no 特种肥料, 石膏 and 硫酸镁 for calcium and magnesium.
struct Plain : Engine {
    // The argument holds the crop's needs in kg per 100 kg of harvest. 400 kg per mu are 6000 kg
    // per hectare, or 60 times 100 kg, so a need of 1.0 means 60 kg per hectare, and 120 kg to
    // apply at an efficiency of 0.5. An element left out of the JSON has no need and gets no row
    // of its own.
    explicit Plain(const char* needs) {
        // The worked examples count on no soil values at all.
        w.missing_soil_values = MissingSoilValues::CountAsZero;
        Json crop = Json::parse(needs);
        // The correction factor of 0 is what switches the soil supply off. A test that needs the
        // soil to count must raise it again.
        crop["固态肥"] = Json::parse(R"j({"耕层厚度": 20, "土壤容重": 1.2, "根瘤菌供氮比": 0.3,
            "校正系数": 0.0, "钙肥利用率": 0.5, "氮肥利用率": 0.5, "磷肥利用率": 0.5,
            "钾肥利用率": 0.5})j");
        // The stored entry is replaced as a whole, so no need or coefficient of the engine's own
        // bank remains for this crop.
        bank()["作物养分"]["花生"] = crop;
        // The pH and the organic matter are chosen so that neither a 降碱剂 row nor a manure row
        // joins the worked tables.
        fill({{"目标产量", "400"},
              {"pH", "6.5"},
              {"有机质", "40"},
              {"钙肥", "石膏"},
              {"Ca_有效", "Ca:23.0,S:18.0"},
              {"镁肥", "硫酸镁"},
              {"Mg_有效", "Mg:10.0,S:13.0"}});
    }
    // Sets each name together with its content text. The precise kind computes from the text in
    // the field, which may differ from the catalogue, so an example can use round contents such as
    // N:50.0 for 尿素.
    void npk(const char* n, const char* n_text, const char* p, const char* p_text, const char* k,
             const char* k_text) {
        fill({{"氮肥", n},
              {"N_有效", n_text},
              {"磷肥", p},
              {"P_有效", p_text},
              {"钾肥", k},
              {"K_有效", k_text}});
    }
};

// In Plain this gives 60, 30 and 45 kg per hectare of N, P₂O₅ and K₂O, and 120, 60 and 90 kg to
// apply.
const char* const kNPK = R"j({"氮(N)": 1.0, "磷(P₂O₅)": 0.5, "钾(K₂O)": 0.75})j";

}  // namespace

// Complete formulas for realistic plots, checked row by row against tables worked out by hand.

TEST(Formula, SolidPreciseWithDefaultFertilizers) {
    Engine e;
    set_target_yields(e.form, "花生");
    show_record(e.w, 0);
    // The same fertiliser stands in the calcium and the magnesium slot, and it also carries
    // phosphorus. That is why the table below has a 钙肥 row but no 磷肥 or 镁肥 row.
    EXPECT_EQ(e.form.text("钙肥"), "钙镁磷肥");
    EXPECT_EQ(e.form.text("镁肥"), "钙镁磷肥");
    EXPECT_EQ(e.form.text("钾肥"), "硫酸钾");
    精准配方(e.w);

    EXPECT_TRUE(e.dialogs.messages.empty());
    // The smaller units fit a spacing of 0.4 m by 0.12 m. A hectare then has 25000 m of row, so
    // 975.47 kg give 39.019 g/m, and 0.12 m of that is 4.682 g per hole. For 硫酸铜 the amount per
    // hole rounds to 0.000 and is left out of the text.
    EXPECT_EQ(
        rows_of(e),
        (Table{{"有机肥", "30吨/公顷（2000㎏/亩）"},
               {"氮肥", "尿素(N:46.0)\n975.47㎏/公顷(65.031㎏/亩, 39.019g/m, 4.682g/穴)"},
               {"钾肥", "硫酸钾(K₂O:50.0,S:18.0)\n163.33㎏/公顷(10.889㎏/亩, 6.533g/m, 0.784g/穴)"},
               {"钙肥",
                "钙镁磷肥(P₂O₅:14.0,Ca:25.0,Mg:10.0)\n1930.46㎏/公顷(128.698㎏/亩, "
                "77.219g/m, 9.266g/穴)"},
               {"硼肥", "硼砂(B:11.0)\n1.35㎏/公顷(0.09㎏/亩, 0.054g/m, 0.006g/穴)"},
               {"锌肥", "硫酸锌(Zn:23.0,S:11.0)\n3.06㎏/公顷(0.204㎏/亩, 0.122g/m, 0.015g/穴)"},
               {"铜肥", "硫酸铜(Cu:25.0,S:12.0)\n0.05㎏/公顷(0.003㎏/亩, 0.002g/m)"}}));
    const FormulaDocument& doc = e.docs.documents.back();
    EXPECT_EQ(doc.地点, "山东省临沂市莒南县坊前镇东岭村一组01");
    EXPECT_EQ(doc.目标产量, 450.0);
    EXPECT_EQ(doc.kind, FormulaKind::精准);
    EXPECT_EQ(doc.施肥方法, "花生固态肥施肥技术。");
    // The iron text is absent, just as the table has no 铁肥 row.
    EXPECT_EQ(doc.注意事项, std::string(kFirst) + kChlorine + kBoron);
    EXPECT_EQ(doc.作物名称, "花生");
}

TEST(Formula, SolidQuickOnAlkalineSoilWithCobalt) {
    Engine e;
    set_target_yields(e.form, "花生");
    // The second record is the alkaline one, pH 8.6. It brings in the 降碱剂 row and the saline text.
    show_record(e.w, 1);
    e.form.set_text("特种肥料", "硫酸钴");
    // The choice is added to the crop's own 特种肥料 and does not replace it, hence the joined name
    // with a comma.
    choose_special_fertilizer(e.w);
    ASSERT_EQ(e.form.text("特种肥料"), "根瘤菌,硫酸钴");
    快捷配方(e.w);

    // The compound row stands for nitrogen, phosphorus and potassium together. The amount of 降碱剂
    // is given only per hectare and per mu.
    EXPECT_EQ(
        rows_of(e),
        (Table{{"有机肥", "45吨/公顷（3000㎏/亩）"},
               {"复合肥",
                "硫酸钾复合肥(N:15.0,P₂O₅:15.0,K₂O:15.0,S:8.0,Mg:2.0)\n2137.0㎏/公顷(142."
                "467㎏/亩, 85.48g/m, 10.258g/穴)"},
               {"降碱剂", "磷酸脲(N:17.0,P₂O₅:44.0)\n97.5㎏/公顷(6.5㎏/亩)"},
               {"硼肥", "硼砂(B:11.0)\n3.75㎏/公顷(0.25㎏/亩, 0.15g/m, 0.018g/穴)"},
               {"钼肥", "钼酸铵(Mo:54.0,N:6.0)\n0.13㎏/公顷(0.009㎏/亩, 0.005g/m, 0.001g/穴)"},
               {"铁肥", "硫酸亚铁(Fe:19.0,S:11.0)\n14.84㎏/公顷(0.989㎏/亩, 0.594g/m, 0.071g/穴)"},
               {"锌肥", "硫酸锌(Zn:23.0,S:11.0)\n5.36㎏/公顷(0.357㎏/亩, 0.214g/m, 0.026g/穴)"},
               {"钴肥",
                "根瘤菌,硫酸钴(Co:21.0,S:11.0)\n0.2㎏/公顷(0.013㎏/亩, 0.008g/m, "
                "0.001g/穴)"}}));
    // The compound stands in all three fields afterwards.
    for (const char* combo : {"氮肥", "磷肥", "钾肥"})
        EXPECT_EQ(e.form.text(combo), "硫酸钾复合肥");
    EXPECT_EQ(e.form.text("K_有效"), "N:15.0,P₂O₅:15.0,K₂O:15.0,S:8.0,Mg:2.0");
    const FormulaDocument& doc = e.docs.documents.back();
    EXPECT_EQ(doc.kind, FormulaKind::快捷);
    EXPECT_EQ(doc.注意事项, std::string(kFirst) + kChlorine + kSaline + kBoron + kIron);
    // A finished formula clears the hand-pick flag, so the next run may choose fertilisers again.
    EXPECT_FALSE(e.w.人工选择);  // a formula was made
}

TEST(Formula, LiquidPreciseCountsCarriedNutrientsInKilograms) {
    Engine e;
    set_target_yields(e.form, "花生");
    show_record(e.w, 0);
    e.form.set_text("肥料形态", "液态肥");
    // The form is changed before the phosphorus fertiliser is set, since the pick has to come from
    // the liquid catalogue.
    choose_fertilizer_form(e.w);
    e.form.set_text("磷肥", "聚磷酸铵溶液");
    panel_pick(e.w, *panel_slot("磷肥"));
    // Cleared here because the steps above may mark the bank as changed. The check at the end then
    // speaks only for the formula run, which adds the default technique text to the bank without
    // marking it.
    set_changed(e.state, false);
    精准配方(e.w);

    // The nitrogen fertiliser's 20 g/L of P₂O₅ over 467 L/ha is 9.3 kg, not 9342 kg: the
    // phosphorus row stands.
    EXPECT_EQ(
        rows_of(e),
        (Table{{"有机肥", "30吨/公顷（2000㎏/亩）"},
               {"氮肥",
                "尿素硝铵溶液(N:300.0,P₂O₅:20.0)\n467.1升/公顷(31.14升/亩, 18.684毫升/m, "
                "2.242毫升/穴)"},
               {"磷肥",
                "聚磷酸铵溶液(N:110.0,P₂O₅:370.0)\n211.24升/公顷(14.083升/亩, 8.45毫升/m, "
                "1.014毫升/穴)"},
               {"钾肥",
                "液体钾肥(K₂O:300.0,Mg:5.0)\n34.72升/公顷(2.315升/亩, 1.389毫升/m, 0.167毫升/"
                "穴)"},
               {"钙肥",
                "螯合钙(Ca:150.0,N:80.0)\n1842.13升/公顷(122.809升/亩, 73.685毫升/m, "
                "8.842毫升/穴)"},
               {"镁肥",
                "液体镁肥(Mg:60.0,S:75.0)\n1873.15升/公顷(124.877升/亩, 74.926毫升/m, "
                "8.991毫升/穴)"},
               {"硼肥", "液体硼肥(B:100.0)\n0.26升/公顷(0.017升/亩, 0.01毫升/m, 0.001毫升/穴)"},
               {"锌肥",
                "液体锌肥(Zn:70.0,S:35.0)\n5.7升/公顷(0.38升/亩, 0.228毫升/m, 0.027毫升/穴)"}}));
    const FormulaDocument& doc = e.docs.documents.back();
    EXPECT_EQ(doc.施肥方法, "请按常规高产栽培技术施肥。");
    EXPECT_EQ(e.bank()["施肥技术"]["花生"]["液态肥"], "请按常规高产栽培技术施肥。");
    EXPECT_FALSE(e.state.bank.changed());
    EXPECT_EQ(doc.注意事项, std::string(kFirst) + kChlorine + kBoron);
}

// The worked examples.

TEST(Formula, QuickKindPlansSeventyPercentOfTheLargestCompoundAmount) {
    // Nitrogen decides: 60 kg at 0.5 efficiency are 120 kg, or 800 kg of a compound with 15 % N.
    // Potassium would take 533 kg and phosphorus 267 kg. Seventy percent of 800 is the 560 in the
    // table.
    Plain e(R"j({"氮(N)": 1.0, "磷(P₂O₅)": 0.3333333333333333, "钾(K₂O)": 0.6666666666666666})j");
    // The quick kind reads the compound's content from the catalogue, so the example sets it there
    // and not in the form's fields.
    e.catalogue()["硫酸钾复合肥"]["养分"] =
        Json::parse(R"j({"N": 15.0, "P₂O₅": 15.0, "K₂O": 15.0})j");
    快捷配方(e.w);
    EXPECT_EQ(rows_of(e), (Table{{"复合肥",
                                  "硫酸钾复合肥(N:15.0,P₂O₅:15.0,K₂O:15.0)\n560.0㎏/公顷(37.333㎏/"
                                  "亩, 22.4g/m, 2.688g/穴)"}}));
}

// The first case takes 120 / 0.18 = 666.67 kg of 磷酸二铵, which bring 306.7 kg of P₂O₅ where 60 are
// wanted. In the second the two rows add up to 1800 kg, the amount potassium alone asks for: 90 /
// 0.05. In the third calcium would need only 66.7 kg, but phosphorus needs 60 / 0.16 = 375. In the
// fourth 571.43 kg of 硫酸铵 bring 137.14 kg of the 180 kg of sulphur, and 238.09 kg of 石膏 bring the
// rest.
TEST(Formula, PreciseKindWorkedExamples) {
    struct Case {
        const char* name;
        const char* needs;
        // Each pair is the fertiliser's name and the content text for its field.
        const char* n[2];
        const char* p[2];
        const char* k[2];
        const char* calcium[2];
        Table rows;
    } cases[] = {
        {"a nitrogen fertiliser rich in phosphorus leaves no phosphorus row",
         kNPK,
         {"磷酸二铵", "N:18.0,P₂O₅:46.0"},
         {"过磷酸钙", "P₂O₅:12.0"},
         {"硫酸钾", "K₂O:50.0"},
         {"石膏", "Ca:23.0,S:18.0"},
         {{"氮肥", "磷酸二铵(N:18.0,P₂O₅:46.0)\n666.67㎏/公顷(44.444㎏/亩, 26.667g/m, 3.2g/穴)"},
          {"钾肥", "硫酸钾(K₂O:50.0)\n180.0㎏/公顷(12.0㎏/亩, 7.2g/m, 0.864g/穴)"}}},
        {"one fertiliser for all three folds into two rows",
         kNPK,
         {"三元肥", "N:30.0,P₂O₅:5.0,K₂O:5.0"},
         {"三元肥", "N:30.0,P₂O₅:5.0,K₂O:5.0"},
         {"三元肥", "N:30.0,P₂O₅:5.0,K₂O:5.0"},
         {"石膏", "Ca:23.0,S:18.0"},
         {{"氮肥", "三元肥(N:30.0,P₂O₅:5.0,K₂O:5.0)\n1200.0㎏/公顷(80.0㎏/亩, 48.0g/m, 5.76g/穴)"},
          {"磷肥", "三元肥(N:30.0,P₂O₅:5.0,K₂O:5.0)\n600.0㎏/公顷(40.0㎏/亩, 24.0g/m, 2.88g/穴)"}}},
        {"the calcium fertiliser chosen for phosphorus carries the phosphorus amount",
         R"j({"氮(N)": 1.0, "磷(P₂O₅)": 0.5, "钾(K₂O)": 0.75, "钙(Ca)": 0.1})j",
         {"尿素", "N:46.0"},
         {"过磷酸钙", "P₂O₅:16.0,Ca:18.0,S:12.0"},
         {"硫酸钾", "K₂O:50.0,S:18.0"},
         {"过磷酸钙", "P₂O₅:16.0,Ca:18.0,S:12.0"},
         {{"氮肥", "尿素(N:46.0)\n260.87㎏/公顷(17.391㎏/亩, 10.435g/m, 1.252g/穴)"},
          {"钾肥", "硫酸钾(K₂O:50.0,S:18.0)\n180.0㎏/公顷(12.0㎏/亩, 7.2g/m, 0.864g/穴)"},
          {"钙肥",
           "过磷酸钙(P₂O₅:16.0,Ca:18.0,S:12.0)\n375.0㎏/公顷(25.0㎏/亩, 15.0g/m, 1.8g/穴)"}}},
        {"sulphur carried by the nitrogen fertiliser, boron at the plot's holes",
         R"j({"氮(N)": 1.0, "磷(P₂O₅)": 0.5, "钾(K₂O)": 0.75, "硫(S)": 1.5, "硼(B)": 0.005})j",
         {"硫酸铵", "N:21.0,S:24.0"},
         {"过磷酸钙", "P₂O₅:16.0"},
         {"氯化钾", "K₂O:60.0"},
         {"石膏", "Ca:23.0"},
         {{"氮肥", "硫酸铵(N:21.0,S:24.0)\n571.43㎏/公顷(38.095㎏/亩, 22.857g/m, 2.743g/穴)"},
          {"磷肥", "过磷酸钙(P₂O₅:16.0)\n375.0㎏/公顷(25.0㎏/亩, 15.0g/m, 1.8g/穴)"},
          {"钾肥", "氯化钾(K₂O:60.0)\n150.0㎏/公顷(10.0㎏/亩, 6.0g/m, 0.72g/穴)"},
          {"硫肥", "石膏(Ca:23.0,S:18.0)\n238.09㎏/公顷(15.873㎏/亩, 9.524g/m, 1.143g/穴)"},
          {"硼肥", "硼砂(B:10.0)\n6.0㎏/公顷(0.4㎏/亩, 0.24g/m, 0.029g/穴)"}}},
    };
    for (const auto& c : cases) {
        Plain e(c.needs);
        e.npk(c.n[0], c.n[1], c.p[0], c.p[1], c.k[0], c.k[1]);
        // The calcium slot overrides the 石膏 set by Plain. Sulphur and boron are filled in for all
        // cases, but they make a row only where the needs name them.
        e.fill({{"钙肥", c.calcium[0]},
                {"Ca_有效", c.calcium[1]},
                {"硫肥", "石膏"},
                {"S_有效", "Ca:23.0,S:18.0"},
                {"硼肥", "硼砂"},
                {"B_有效", "B:10.0"}});
        // The flag marks the fertilisers as picked by hand, so the run keeps them and does not
        // swap in others.
        e.w.人工选择 = 1;
        精准配方(e.w);
        EXPECT_TRUE(e.dialogs.messages.empty()) << c.name;
        EXPECT_EQ(rows_of(e), c.rows) << c.name;
    }
}

// Without inoculant 120 / 0.5 = 240 kg. 根瘤菌 takes off the 0.3 set in Plain, leaving 168, and ARC菌剂
// takes off 0.1, leaving 216. Together the shares are added, 0.4 and 144 kg; multiplying them
// would give 151.2.
TEST(Formula, RhizobiumShareOfTheNitrogenNeed) {
    struct Case {
        const char* extra;
        const char* nitrogen_row;
    } cases[] = {
        {"", "尿素(N:50.0)\n240.0㎏/公顷(16.0㎏/亩, 9.6g/m, 1.152g/穴)"},
        {"根瘤菌", "尿素(N:50.0)\n168.0㎏/公顷(11.2㎏/亩, 6.72g/m, 0.806g/穴)"},
        {"ARC菌剂", "尿素(N:50.0)\n216.0㎏/公顷(14.4㎏/亩, 8.64g/m, 1.037g/穴)"},
        {"根瘤菌,ARC菌剂", "尿素(N:50.0)\n144.0㎏/公顷(9.6㎏/亩, 5.76g/m, 0.691g/穴)"},
    };
    for (const auto& c : cases) {
        Plain e(kNPK);
        e.npk("尿素", "N:50.0", "过磷酸钙", "P₂O₅:16.0", "氯化钾", "K₂O:60.0");
        e.form.set_text("特种肥料", c.extra);
        精准配方(e.w);
        Table rows = rows_of(e);
        ASSERT_FALSE(rows.empty());
        // The nitrogen row comes first because Plain gives no manure row.
        EXPECT_EQ(rows.front(), (std::vector<std::string>{"氮肥", c.nitrogen_row})) << c.extra;
    }
}

// When the soil covers the phosphorus need, a calcium or magnesium fertiliser that carries
// phosphorus is replaced by one without it, unless the user picked by hand.
TEST(Formula, PhosphorusFreeCalciumAndMagnesiumWhenTheSoilHasPlenty) {
    struct Case {
        int hand_picked;
        const char* calcium;
        const char* calcium_text;
        const char* magnesium;
        const char* magnesium_text;
    } cases[] = {
        {0, "石膏", "Ca:23.0,S:18.0", "硫酸镁", "Mg:10.0,S:13.0"},
        {1, "钙镁磷肥", "P₂O₅:14.0,Ca:25.0,Mg:10.0", "钙镁磷肥", "P₂O₅:14.0,Ca:25.0,Mg:10.0"},
    };
    for (const auto& c : cases) {
        Engine e;
        set_target_yields(e.form, "花生");
        show_record(e.w, 0);
        e.form.set_text("有效磷", "100");  // 132 kg/ha against a need of 67.5
        // A name the catalogue lacks is passed over.
        e.form.set_choices("钙肥", {"不存在", "钙镁磷肥", "石膏", "硝酸钙"});
        e.w.人工选择 = c.hand_picked;
        精准配方(e.w);
        EXPECT_EQ(e.form.text("钙肥"), c.calcium);
        EXPECT_EQ(e.form.text("Ca_有效"), c.calcium_text);
        EXPECT_EQ(e.form.text("镁肥"), c.magnesium);
        EXPECT_EQ(e.form.text("Mg_有效"), c.magnesium_text);
        Table rows = rows_of(e);
        auto calcium_row =
            std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r[0] == "钙肥"; });
        ASSERT_NE(calcium_row, rows.end());
        // The row must show the new content text as well as the new name, so a swap that changed
        // only one of the two would fail.
        EXPECT_EQ((*calcium_row)[1].rfind(std::string(c.calcium) + "(" + c.calcium_text + ")", 0),
                  0u);
    }
}

// With potassium covered, a three-nutrient compound in the nitrogen slot would bring potassium
// that is not needed. An automatic run changes it to 尿素; a hand pick stays.
TEST(Formula, SimpleFertilizerReplacesACompoundWhenANeedIsCovered) {
    for (int hand_picked : {0, 1}) {
        Engine e;
        set_target_yields(e.form, "花生");
        show_record(e.w, 0);
        e.form.set_text("有效钾", "1000");  // potassium covered by the soil
        e.fill({{"氮肥", "硫酸钾复合肥"}, {"N_有效", "N:15.0,P₂O₅:15.0,K₂O:15.0,S:8.0,Mg:2.0"}});
        e.w.人工选择 = hand_picked;
        精准配方(e.w);
        EXPECT_EQ(e.form.text("氮肥"), hand_picked ? "硫酸钾复合肥" : "尿素");
        EXPECT_EQ(e.form.text("磷肥"), "磷酸二铵");  // two entries: not a compound
        ASSERT_EQ(e.docs.documents.size(), 1u);
        // Row 0 is the header and row 1 the manure, so row 2 is nitrogen. Six bytes are two
        // Chinese characters in UTF-8.
        EXPECT_EQ(table_of(e.docs.documents[0])[2][1].substr(0, 6), hand_picked ? "硫酸" : "尿素");
    }
}

// One product fills both slots, so the extra amount for magnesium goes into the existing 氮肥 row
// and no 镁肥 row appears. The first 1200 kg come from 120 / 0.10.
TEST(Formula, MagnesiumFertilizerThatIsAlsoTheNitrogenFertilizerRaisesItsRow) {
    Plain e(R"j({"氮(N)": 1.0, "磷(P₂O₅)": 0.5, "钾(K₂O)": 0.75, "镁(Mg)": 1.5})j");
    e.npk("硝酸镁", "N:10.0,Mg:10.0", "过磷酸钙", "P₂O₅:16.0", "氯化钾", "K₂O:60.0");
    e.fill({{"镁肥", "硝酸镁"}, {"Mg_有效", "N:10.0,Mg:10.0"}});
    e.w.人工选择 = 1;
    精准配方(e.w);
    // 1200 kg for nitrogen bring 60 kg of the 90 kg of Mg; 30 kg remain for 600 kg more.
    EXPECT_EQ(
        rows_of(e),
        (Table{{"氮肥", "硝酸镁(N:10.0,Mg:10.0)\n1800.0㎏/公顷(120.0㎏/亩, 72.0g/m, 8.64g/穴)"},
               {"磷肥", "过磷酸钙(P₂O₅:16.0)\n375.0㎏/公顷(25.0㎏/亩, 15.0g/m, 1.8g/穴)"},
               {"钾肥", "氯化钾(K₂O:60.0)\n150.0㎏/公顷(10.0㎏/亩, 6.0g/m, 0.72g/穴)"}}));
}

TEST(Formula, SoilCoveringEverythingGivesOnlyTheHeader) {
    Plain e(kNPK);
    // Plain sets this to 0; at 1.0 the soil values entered below count as supply and exceed the
    // needs.
    e.crop_needs()["固态肥"]["校正系数"] = 1.0;
    e.npk("尿素", "N:46.0", "过磷酸钙", "P₂O₅:16.0", "氯化钾", "K₂O:60.0");
    e.fill({{"有效氮", "500"}, {"有效磷", "500"}, {"有效钾", "500"}, {"有机质", "30.1"}});
    精准配方(e.w);
    ASSERT_EQ(e.docs.documents.size(), 1u);
    // Nothing to apply is no reason to stop: a document is still handed over, with the header
    // alone.
    EXPECT_EQ(table_of(e.docs.documents[0]), (Table{{"肥料类型", "肥料品种、有效成分及用量"}}));
}

TEST(Formula, OrganicManureByOrganicMatter) {
    struct Case {
        std::optional<double> organic;
        const char* text;
    } cases[] = {
        {10.0, "45吨/公顷（3000㎏/亩）"},         {-25.0, "45吨/公顷（3000㎏/亩）"},
        {10.5, "30吨/公顷（2000㎏/亩）"},         {20.0, "30吨/公顷（2000㎏/亩）"},
        {30.0, "15吨/公顷（1000㎏/亩）"},         {30.1, ""},
        {std::nullopt, "15吨/公顷（1000㎏/亩）"},
    };
    // The upper limits belong to the lower step: 10.0 still gives 45 tonnes, 20.0 gives 30 and
    // 30.0 gives 15, while 30.1 gives no manure at all. A missing value is treated like the 15
    // tonne step, not like 0.
    for (const auto& c : cases) EXPECT_EQ(有机肥用量(c.organic), c.text);

    // The row reads the field as typed, not the soil test's absolute value.
    Plain e(kNPK);
    e.npk("尿素", "N:46.0", "过磷酸钙", "P₂O₅:16.0", "氯化钾", "K₂O:60.0");
    // Taken as an absolute value, 35 would give no manure row; with its sign it falls in the
    // lowest step.
    e.form.set_text("有机质", "-35");
    精准配方(e.w);
    EXPECT_EQ(rows_of(e).front(), (std::vector<std::string>{"有机肥", "45吨/公顷（3000㎏/亩）"}));
}

TEST(Formula, Precautions) {
    std::string first = kFirst;
    // The limit itself is not saline: 8.5 adds nothing, 8.51 adds the saline text. The two flags
    // say that the plot lacks boron and iron.
    EXPECT_EQ(precautions_text("花生", 8.5, false, false), first + kChlorine);
    EXPECT_EQ(precautions_text("花生", 8.51, true, true),
              first + kChlorine + kSaline + kBoron + kIron);
    // Rice has a text for boron but none for iron, so the second flag adds nothing.
    EXPECT_EQ(precautions_text("水稻", 6.0, true, true),
              first + "水稻对氯不敏感，可以施用含氯肥料。\n" +
                  "水稻是需硼比较少的作物，虽然该地缺硼，可根据需要施硼肥。\n");
    EXPECT_EQ(precautions_text("高粱", 6.0, false, true),
              first + "高粱对氯不敏感，可以施用含氯肥料。\n" +
                  "高粱是需铁比较多的作物，该地缺铁，施用铁肥能增产。\n");
    EXPECT_EQ(precautions_text("向日葵", 6.0, true, true),
              first + "向日葵是需硼比较多的作物，该地缺硼，施用硼肥能增产。\n");
    // This crop has no chloride, boron or iron text, so both flags stay without effect and only
    // the general and the saline text remain.
    EXPECT_EQ(precautions_text("芝麻", 9.0, true, true), first + kSaline);
}

TEST(Formula, TechniqueTextLookupAddsTheDefaultQuietly) {
    Engine e;
    e.bank().erase("施肥技术");
    EXPECT_EQ(technique_for(e.state, "花生", "固态肥"), "请按常规高产栽培技术施肥。");
    // The section was erased above, so the lookup has to create it, the crop and the form, and
    // nothing more.
    EXPECT_EQ(json_dump(e.bank()["施肥技术"]),
              json_dump(Json::parse(R"j({"花生": {"固态肥": "请按常规高产栽培技术施肥。"}})j")));
    e.bank()["施肥技术"]["花生"]["液态肥"] = "滴灌。";
    EXPECT_EQ(technique_for(e.state, "花生", "液态肥"), "滴灌。");
    // A crop stored as a plain text keeps it.
    e.bank()["施肥技术"]["大豆"] = "旧文本";
    // The default text is returned, but it cannot be stored under a crop whose entry is not an
    // object, so the old text stays.
    EXPECT_EQ(technique_for(e.state, "大豆", "固态肥"), "请按常规高产栽培技术施肥。");
    EXPECT_EQ(e.bank()["施肥技术"]["大豆"], "旧文本");
    // The added defaults must not make the bank look edited by the user.
    EXPECT_FALSE(e.state.bank.changed());
}

TEST(Formula, FormulaButtonsLeaveTheCriticalValueViewFirst) {
    Engine e;
    set_target_yields(e.form, "花生");
    show_record(e.w, 0);
    show_critical_values(e.w);
    // The critical-value view empties the location fields. A formula computed from the form in
    // this state would have no plot, so the command has to bring the record back first.
    ASSERT_EQ(e.form.text("省"), "");
    精准配方(e.w);
    EXPECT_EQ(e.w.threshold, 0);
    EXPECT_EQ(e.form.text("当前记录"), "1(3)");
    ASSERT_EQ(e.docs.documents.size(), 1u);
    EXPECT_EQ(e.docs.documents[0].地点, "山东省临沂市莒南县坊前镇东岭村一组01");
}

// Every stop shows one warning, hands no document over and leaves the hand-pick flag alone.
TEST(Formula, Stops) {
    struct Case {
        const char* name;
        // Each setup changes a form that would otherwise give a formula, so the message can be
        // traced to that one change.
        std::function<void(Plain&)> setup;
        const char* title;
        const char* text;
    } cases[] = {
        {"target yield does not read", [](Plain& e) { e.form.set_text("目标产量", "450kg"); },
         "提醒", "请输入目标产量, 必须为不带单位的纯数字！"},
        {"zero target yield", [](Plain& e) { e.form.set_text("目标产量", "0"); }, "提醒",
         "缺少100㎏收获物所需要的氮磷钾数据，无法计算施肥配方！"},
        {"no needs for the crop", [](Plain& e) { e.bank()["作物养分"].erase("花生"); }, "提醒",
         "缺少100㎏收获物所需要的氮磷钾数据，无法计算施肥配方！"},
        {"no potassium need", [](Plain& e) { e.crop_needs()["钾(K₂O)"] = 0.0; }, "提醒",
         "缺少100㎏收获物所需要的氮磷钾数据，无法计算施肥配方！"},
        {"calcium fertiliser not in the catalogue",
         [](Plain& e) { e.form.set_text("钙肥", "不存在"); }, "施肥配方计算终止！",
         "固态肥肥料数据库无钙肥数据。"},
        {"liquid catalogue without the calcium fertiliser",
         [](Plain& e) {
             // The liquid form needs coefficients of its own. They are copied from the solid ones
             // so that the run gets as far as the fertiliser catalogue.
             e.crop_needs()["液态肥"] = e.crop_needs()["固态肥"];
             e.form.set_text("肥料形态", "液态肥");
             e.form.set_text("养分含量", "克/升");
         },
         "施肥配方计算终止！", "液态肥肥料数据库无钙肥数据。"},
        {"zero spacing", [](Plain& e) { e.form.set_text("行穴距", "0.4,0"); }, "提醒",
         "行穴距“0.4,0”无法算出每公顷穴数，请输入有效的行距和穴距（单位：米，都不能为0），例如"
         "0.4,0.12。"},
        {"no coefficients for the form",
         [](Plain& e) {
             // The new form gets a catalogue but no coefficients, so the missing coefficients are
             // what stops the run.
             e.bank()["肥料养分"]["颗粒肥"] = e.catalogue().json();
             e.form.set_text("肥料形态", "颗粒肥");
         },
         "施肥配方计算终止！", "花生缺少“颗粒肥”的计算系数，无法计算施肥配方。请在设置中补充。"},
        {"a coefficient missing", [](Plain& e) { e.crop_needs()["固态肥"].erase("钾肥利用率"); },
         "施肥配方计算终止！",
         "花生“固态肥”的计算系数缺少“钾肥利用率”或其值不是数字，无法计算施肥配方。请在设置中补"
         "充。"},
        {"nitrogen fertiliser without N",
         [](Plain& e) {
             e.fill({{"氮肥", "过磷酸钙"}, {"N_有效", "P₂O₅:16.0"}});
         },
         "施肥配方计算终止！",
         "“过磷酸钙”的养分含量中没有N，无法计算其用量。请改选含N的肥料，或在其养分含量中填写N含"
         "量后按回车保存。"},
        {"empty potassium content field",
         [](Plain& e) {
             e.fill({{"钾肥", ""}, {"K_有效", ""}});
         },
         "施肥配方计算终止！", "没有选择提供K₂O的肥料，无法计算施肥配方。请在肥料栏中选择肥料。"},
        {"boron content field without B",
         [](Plain& e) {
             // The need comes first: without one, an unusable boron content would not be looked at
             // and nothing would stop.
             e.crop_needs()["硼(B)"] = 0.005;
             e.fill({{"硼肥", "硼砂"}, {"B_有效", "B₂O₃:10.0"}});
         },
         "施肥配方计算终止！",
         "“硼砂”的养分含量中没有B，无法计算其用量。请改选含B的肥料，或在其养分含量中填写B含量后"
         "按回车保存。"},
        {"cobalt content of 0",
         [](Plain& e) {
             // As with boron, a need is added so that the content is read; a content of 0 is then
             // treated like a missing one.
             e.crop_needs()["钴(Co)"] = 0.001;
             e.fill({{"特种肥料", "硫酸钴"}, {"特种肥料_有效", "Co:0.0"}});
         },
         "施肥配方计算终止！",
         "“硫酸钴”的养分含量中没有Co，无法计算其用量。请改选含Co的肥料，或在其养分含量中填写Co"
         "含量后按回车保存。"},
        {"zero efficiency", [](Plain& e) { e.crop_needs()["固态肥"]["氮肥利用率"] = 0.0; },
         "施肥配方计算终止！",
         "花生“固态肥”的计算系数“氮肥利用率”为0，无法计算“尿素”的用量。请在设置中修改计算系数。"},
        {"no urea phosphate on alkaline soil",
         [](Plain& e) {
             e.catalogue().erase("磷酸脲");
             e.form.set_text("pH", "8.6");
         },
         "施肥配方计算终止！",
         "固态肥肥料数据库无磷酸脲数据，无法计算盐碱地（pH 8.6）所需降碱剂的用量。"},
        {"quick kind with a compound the catalogue lacks",
         [](Plain& e) { e.catalogue().erase("硫酸钾复合肥"); }, "施肥配方计算终止！",
         "“硫酸钾复合肥”的养分含量中没有N，无法计算其用量。请改选含N的肥料，或在其养分含量中填写"
         "N含量后按回车保存。"},
    };
    for (const auto& c : cases) {
        Plain e(kNPK);
        e.npk("尿素", "N:46.0", "过磷酸钙", "P₂O₅:16.0", "氯化钾", "K₂O:60.0");
        // Set so that the last check can see whether it survives. A finished formula clears it, a
        // stopped one must not.
        e.w.人工选择 = 1;
        c.setup(e);
        // The kind is taken from the start of the case's name, so renaming a case can change which
        // command it runs.
        if (std::string(c.name).rfind("quick", 0) == 0)
            快捷配方(e.w);
        else
            精准配方(e.w);
        ASSERT_EQ(e.dialogs.messages.size(), 1u) << c.name;
        EXPECT_EQ(e.dialogs.messages[0].kind, "warning") << c.name;
        EXPECT_EQ(e.dialogs.messages[0].title, c.title) << c.name;
        EXPECT_EQ(e.dialogs.messages[0].text, c.text) << c.name;
        EXPECT_TRUE(e.docs.documents.empty()) << c.name;
        EXPECT_TRUE(e.w.人工选择) << c.name;
    }
}

TEST(Formula, StopsThatDoNotApply) {
    // A missing divisor with nothing to plan, and no urea phosphate below pH 8.0.
    Plain e(kNPK);
    e.npk("尿素", "N:46.0", "过磷酸钙", "P₂O₅:16.0", "氯化钾", "K₂O:60.0");
    e.catalogue().erase("磷酸脲");
    // The content fields for magnesium, boron and cobalt are unusable here, but the crop has no
    // need for any of them, so none may stop the run.
    e.fill({{"pH", "7.9"},
            {"镁肥", ""},
            {"Mg_有效", ""},
            {"硼肥", "硼砂"},
            {"B_有效", ""},
            {"特种肥料", "根瘤菌"},
            {"特种肥料_有效", "Co:0"}});
    精准配方(e.w);
    EXPECT_TRUE(e.dialogs.messages.empty());
    // Nitrogen, phosphorus and potassium only.
    EXPECT_EQ(rows_of(e).size(), 3u);
    EXPECT_EQ(e.form.focused, "");
}

TEST(Formula, UnreadableTargetYieldPutsTheFocusThere) {
    Plain e(kNPK);
    // An empty field is as unreadable as one with a unit, and the cursor goes where the user has
    // to type.
    e.form.set_text("目标产量", "");
    精准配方(e.w);
    EXPECT_EQ(e.form.focused, "目标产量");
}

// Soil values the formula reads but the plot lacks (empty, or 0 that the display shows empty)
// are named before anything is computed; "否" is the answer when none is given. A detection
// limit is a result. With the user's leave the document names them under the table.
TEST(Formula, MissingSoilValuesAreNamedAndCountAsZeroOnlyWithLeave) {
    // Engine is used and not Plain, because Plain sets the window to count missing values as zero,
    // and the question would not be asked.
    Engine e;
    show_record(e.w, 2);  // 氮 0 and 磷 "" (organic matter 0 has its own default)
    set_target_yields(e.form, "花生");
    精准配方(e.w);
    ASSERT_EQ(e.dialogs.messages.size(), 1u);
    EXPECT_EQ(e.dialogs.messages[0].kind, "question");
    EXPECT_EQ(e.dialogs.messages[0].text, "该地块缺少化验值：有效氮、有效磷。按 0（极缺）计算？");
    EXPECT_TRUE(e.docs.documents.empty());
    // The focus goes to the first of the missing fields.
    EXPECT_EQ(e.form.focused, "有效氮");

    // Queues the answer to the next question; the run before had none queued and ended as refused.
    e.dialogs.answers = {true};
    精准配方(e.w);
    ASSERT_EQ(e.docs.documents.size(), 1u);
    const FormulaDocument& counted = e.docs.documents[0];
    EXPECT_EQ(counted.缺少化验值, (std::vector<std::string>{"有效氮", "有效磷"}));
    EXPECT_EQ(missing_values_note(counted), "注：以下化验值缺失，按 0 计算：有效氮、有效磷");
    // The document's record number counts from 1, while show_record above took index 2.
    EXPECT_EQ(counted.记录号, 3);

    struct Case {
        const char* 氮;
        const char* 磷;
        std::vector<std::string> missing;
    } cases[] = {
        {"<0.1", "未检出", {}},  // detection limits are results
        {"  ", "0.0", {"有效氮", "有效磷"}},
        {"30", "0", {"有效磷"}},
    };
    for (const auto& c : cases) {
        e.fill({{"有效氮", c.氮}, {"有效磷", c.磷}});
        // The inputs are built directly from the form, so the list of missing values can be
        // checked without a dialog or a full run.
        EXPECT_EQ(formula_inputs(form_record(e.form),
                                 form_request(e.w, FormulaKind::精准, "花生", "固态肥"),
                                 e.state.bank.content())
                      .缺少化验值,
                  c.missing)
            << c.氮;
    }
    // Cobalt is read only when the 特种肥料 carry it.
    e.fill({{"有效氮", "30"}, {"有效磷", "20"}, {"有效钴", ""}, {"特种肥料_有效", ""}});
    EXPECT_TRUE(formula_inputs(form_record(e.form),
                               form_request(e.w, FormulaKind::精准, "花生", "固态肥"),
                               e.state.bank.content())
                    .缺少化验值.empty());
    // Naming Co in the content text is enough to make the soil's empty cobalt field count as
    // missing.
    e.fill({{"特种肥料_有效", "Co:20.0"}});
    EXPECT_EQ(
        formula_inputs(form_record(e.form), form_request(e.w, FormulaKind::精准, "花生", "固态肥"),
                       e.state.bank.content())
            .缺少化验值,
        std::vector<std::string>{"有效钴"});
}
