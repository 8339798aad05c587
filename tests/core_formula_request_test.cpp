// The formula from plain data: a stored record, a request and the data bank, with no form.

#include "core/formula/formula_request.h"

#include <gtest/gtest.h>

#include "core/databank/data_bank.h"
#include "core/formula/base_formulas.h"
#include "core/formula/formula_plan.h"
#include "engine_fixture.h"

using namespace sendrilo;

namespace {

using Kind = SoilValue::Kind;

std::string labels(const FormulaPlan& plan) {
    std::string out;
    for (const auto& r : plan.rows) out += r.肥料类型 + "=" + r.肥料 + " ";
    return out;
}

const PlanRow* row(const FormulaPlan& plan, const std::string& label) {
    for (const auto& r : plan.rows)
        if (r.肥料类型 == label) return &r;
    return nullptr;
}

struct Bank {
    DataBank bank{sendrilo::testing::engine_bank()};
    SoilRecord plot(std::size_t i) const { return soil_record((*bank.records())[i]); }
    FormulaRequest request(const SoilRecord& plot, FormulaKind kind = FormulaKind::精准) const {
        FormulaRequest r;
        r.kind = kind;
        r.目标产量 = 450;
        r.choice = 默认肥料(bank.content(), "花生", r.养分含量, choice_soil(bank.content(), "花生", plot));
        return r;
    }
    FormulaPlan plan(const SoilRecord& plot, const FormulaRequest& r) const {
        return 计算施肥配方(formula_inputs(plot, r, bank.content()), *bank.catalogue(r.养分含量));
    }
};

}  // namespace

// Each stored form of a soil value: what a field shows, what the formula counts, and whether it
// is a test result.
TEST(SoilRecord, StoredValuesReadOnePlace) {
    struct Case {
        Json stored;
        Kind kind;
        const char* shown;       // as a nutrient's field shows it
        const char* shown_zero;  // as organic matter and pH show it
        double amount;
        bool result;
    } cases[] = {
        {12.5, Kind::Number, "12.5", "12.5", 12.5, true},
        {150, Kind::Number, "150", "150", 150, true},
        {-3.0, Kind::Number, "-3.0", "-3.0", 3.0, true},
        {0, Kind::Number, "", "0", 0, false},
        {0.0, Kind::Number, "", "0.0", 0, false},
        {"<0.1", Kind::Text, "<0.1", "<0.1", 0, true},
        {"未检出", Kind::Text, "未检出", "未检出", 0, true},
        {"7.5", Kind::Text, "7.5", "7.5", 7.5, true},
        {"0", Kind::Text, "0", "0", 0, false},
        {"", Kind::Text, "", "", 0, false},
        {nullptr, Kind::Absent, "", "", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(json_dump(c.stored));
        const SoilRecord r = soil_record(Json{{"村", "李湾村"}, {"磷", c.stored}, {"pH", c.stored}});
        EXPECT_EQ(r.地点[4], "李湾村");
        const SoilValue& v = r.养分[Nutrient::P];
        EXPECT_EQ(v.kind, c.kind);
        EXPECT_EQ(v.shown(true), c.shown);
        EXPECT_EQ(r.pH.shown(false), c.shown_zero);
        EXPECT_EQ(v.amount(), c.amount);
        EXPECT_EQ(v.has_result(), c.result);
        // Typed again as the field shows it, a value means the same.
        const SoilValue typed = SoilValue::of_text(v.shown(true));
        EXPECT_EQ(typed.amount(), v.amount());
        EXPECT_EQ(typed.has_result(), v.has_result());
    }
    EXPECT_EQ(soil_record(Json{{"钾", 1}}).养分[Nutrient::N].kind, Kind::Absent);
    // A text that is neither a number nor a detection limit is no result: it counts as missing.
    for (const char* text : {"abc", "-", "12,5x"})
        EXPECT_FALSE(soil_record(Json{{"磷", text}}).养分[Nutrient::P].has_result()) << text;
    const SoilValue limit = soil_record(Json{{"磷", "<0.05"}}).养分[Nutrient::P];
    EXPECT_EQ(limit.detection_limit(), 0.05);
    EXPECT_TRUE(limit.below(0.05, false));
    EXPECT_FALSE(limit.below(0.04, false));
    EXPECT_FALSE(SoilValue::of_json("未检出").detection_limit());
    EXPECT_EQ(soil_record(Json::array()).joined_location(), "");
}

// The default choice follows the soil's pH: nitrogen, phosphorus, potassium and calcium leave
// out what would push it further; the 特种肥料 is the crop's own.
TEST(FormulaRequest, DefaultChoiceFollowsThePH) {
    Bank b;
    const FertilizerChoice acid = 默认肥料(b.bank.content(), "花生", "百分比(%)", {6.5});
    const FertilizerChoice alkaline = 默认肥料(b.bank.content(), "花生", "百分比(%)", {8.6});
    EXPECT_EQ(acid[Nutrient::K].肥料, "硫酸钾");
    EXPECT_EQ(alkaline[Nutrient::K].肥料, "氯化钾");  // chloride not avoided: {8.6, false}
    EXPECT_EQ(acid[Nutrient::Ca].肥料, "钙镁磷肥");
    EXPECT_EQ(alkaline[Nutrient::Ca].choices.front(), alkaline[Nutrient::Ca].肥料);
    for (const auto& name : acid[Nutrient::N].choices) EXPECT_NE(name, "硫酸铵");
    EXPECT_EQ(acid[Nutrient::N].养分, "N:46.0");
    EXPECT_EQ(acid.特种肥料槽().肥料, "根瘤菌");
    EXPECT_EQ(默认肥料(b.bank.content(), "玉米", "百分比(%)", {6.5}).特种肥料槽().肥料, "硅肥");
    // A slot that does not follow the pH keeps a kept fertiliser its list offers.
    FertilizerChoice kept = acid;
    kept[Nutrient::B] = {"硼砂", "B:11.0（旧）", {}};
    EXPECT_EQ(默认肥料(b.bank.content(), "花生", "百分比(%)", {8.6}, &kept)[Nutrient::B].养分,
              "B:11.0（旧）");
}

// Peanut is hurt by chloride: on a plot that does not lack it (critical value 0.1 g/kg) the
// default takes the sulphate where the list offers the chloride first; a hand pick of the
// chloride is computed and its document says why it warns. A crop that bears chloride, or a plot
// short of it, takes the list's first.
TEST(FormulaRequest, ChlorideBearingFertilizersOnlyByHandWhereTheCropIsHurt) {
    Bank b;
    struct Case {
        const char* crop;
        Json chloride;
        const char* potassium;
    } cases[] = {
        {"花生", nullptr, "硫酸钾"}, {"花生", 0.2, "硫酸钾"}, {"花生", 0.1, "硫酸钾"},
        {"花生", 0.05, "氯化钾"},    {"花生", "<0.1", "氯化钾"}, {"花生", "<0.2", "硫酸钾"},
        {"花生", "abc", "硫酸钾"},   {"水稻", 0.2, "氯化钾"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.crop) + " " + json_dump(c.chloride));
        Json stored = (*b.bank.records())[1];  // pH 8.6
        stored["氯"] = c.chloride;
        const SoilRecord plot = soil_record(stored);
        const FertilizerChoice choice = 默认肥料(b.bank.content(), c.crop, "百分比(%)",
                                                 choice_soil(b.bank.content(), c.crop, plot));
        EXPECT_EQ(choice[Nutrient::K].肥料, c.potassium);
        EXPECT_EQ(choice[Nutrient::K].choices.front(), "氯化钾");  // still offered for a pick
        if (std::string(c.crop) != "花生") continue;
        FormulaRequest r = b.request(plot);
        r.人工选择 = true;
        pick_fertilizer(r.choice, panel_index(Nutrient::K), "氯化钾",
                        catalogue_content_text(b.bank.content(), "氯化钾", r.养分含量));
        const FormulaPlan plan = b.plan(plot, r);
        ASSERT_FALSE(plan.stop) << plan.stop->text;
        ASSERT_TRUE(row(plan, "钾肥"));
        EXPECT_EQ(row(plan, "钾肥")->肥料, "氯化钾");
        const bool warns = plan.注意事项.find("本配方含有含氯肥料：氯化钾。") != std::string::npos;
        EXPECT_EQ(warns, std::string(c.potassium) == "硫酸钾") << plan.注意事项;
    }
}

// This record, this choice, this kind: the rows and what one fertiliser brings to another.
TEST(FormulaRequest, PlansFromPlainData) {
    Bank b;
    const SoilRecord plot = b.plot(0);  // pH 6.5
    FormulaRequest r = b.request(plot);
    const FormulaPlan plain = b.plan(plot, r);
    ASSERT_FALSE(plain.stop) << plain.stop->text;
    ASSERT_TRUE(row(plain, "氮肥") && row(plain, "钾肥") && row(plain, "有机肥")) << labels(plain);
    EXPECT_EQ(row(plain, "氮肥")->肥料, "尿素");
    EXPECT_EQ(row(plain, "钾肥")->肥料, "硫酸钾");
    EXPECT_EQ(row(plain, "有机肥")->肥料, "有机肥");

    // A picked phosphate takes the phosphorus slot: the richer diammonium phosphate needs less
    // of itself. Gypsum in the calcium slot leaves the phosphorus to the phosphorus slot.
    auto with_phosphate = [&](const std::string& name) {
        FormulaRequest hand = r;
        hand.人工选择 = true;
        pick_fertilizer(hand.choice, panel_index(Nutrient::Ca), "石膏",
                        catalogue_content_text(b.bank.content(), "石膏", r.养分含量));
        pick_fertilizer(hand.choice, panel_index(Nutrient::P), name,
                        catalogue_content_text(b.bank.content(), name, r.养分含量));
        return b.plan(plot, hand);
    };
    const FormulaPlan with_tsp = with_phosphate("钙镁磷肥");
    const FormulaPlan with_dap = with_phosphate("磷酸二铵");
    ASSERT_FALSE(with_tsp.stop || with_dap.stop);
    ASSERT_TRUE(row(with_tsp, "磷肥") && row(with_dap, "磷肥") && row(with_dap, "氮肥"))
        << labels(with_tsp) << "/ " << labels(with_dap);
    EXPECT_EQ(row(with_dap, "磷肥")->肥料, "磷酸二铵");
    EXPECT_EQ(row(with_tsp, "磷肥")->肥料, "钙镁磷肥");
    EXPECT_LT(row(with_dap, "磷肥")->每公顷用量, row(with_tsp, "磷肥")->每公顷用量 / 2);

    // The quick kind: one compound for N, P and K.
    const FormulaPlan quick = b.plan(plot, b.request(plot, FormulaKind::快捷));
    ASSERT_FALSE(quick.stop);
    EXPECT_TRUE(row(quick, "复合肥"));
    EXPECT_FALSE(row(quick, "氮肥"));

    // A record's missing values are named by their fields; a text result is not missing.
    SoilRecord gaps = b.plot(2);
    FormulaInputs in = formula_inputs(gaps, b.request(gaps), b.bank.content());
    EXPECT_EQ(in.缺少化验值, (std::vector<std::string>{"有效氮", "有效磷"}));
    gaps.养分[Nutrient::P] = SoilValue::of_text("<0.1");
    in = formula_inputs(gaps, b.request(gaps), b.bank.content());
    EXPECT_EQ(in.缺少化验值, (std::vector<std::string>{"有效氮"}));
}
