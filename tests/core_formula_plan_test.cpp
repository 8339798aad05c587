// The formula computed from FormulaInputs alone: no form, no dialogs.

#include "core/formula/formula_plan.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <tuple>

#include "core/formula/base_formulas.h"
#include "core/model/number_text.h"
#include "core/presenters/fertilizer_choice.h"
#include "core/presenters/fertilizer_panel.h"
#include "core/presenters/formula.h"
#include "core/presenters/record_display.h"
#include "engine_fixture.h"

using namespace sendrilo;
using sendrilo::testing::Engine;

namespace {

// A plot of the engine data bank as the work window opens on it.
struct Plot : Engine {
    explicit Plot(std::size_t record = 0) {
        set_target_yields(form, "花生");
        show_record(w, static_cast<long long>(record));
    }
    FormulaInputs inputs(FormulaKind kind = FormulaKind::精准) {
        return formula_inputs(form_record(form),
                              form_request(w, kind, "花生", form.text("肥料形态")),
                              state.bank.content());
    }
    FormulaPlan plan(const FormulaInputs& in) {
        return 计算施肥配方(in, catalogue(content_type_of(in.肥料形态)));
    }
};

const PlanRow* row(const FormulaPlan& plan, const std::string& label) {
    for (const auto& r : plan.rows)
        if (r.肥料类型 == label) return &r;
    return nullptr;
}

}  // namespace

// The window's run and the plan of the same inputs give the same document; every row's amount
// and unit are the ones its application text shows.
TEST(FormulaPlan, DocumentOfThePlanIsTheWindowsDocument) {
    struct Case {
        std::size_t record;
        FormulaKind kind;
        const char* form;
        AmountUnit unit;
    } cases[] = {{0, FormulaKind::精准, "固态肥", AmountUnit::kg},
                 {1, FormulaKind::快捷, "固态肥", AmountUnit::kg},
                 {0, FormulaKind::精准, "液态肥", AmountUnit::L},
                 {0, FormulaKind::快捷, "液态肥", AmountUnit::L}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.form) + " record " + std::to_string(c.record));
        Plot p(c.record);
        if (std::string(c.form) == "液态肥") {
            p.catalogue("克/升")["硫酸钾复合肥"] = {
                {"养分", {{"N", 100}, {"P₂O₅", 100}, {"K₂O", 100}}}};
            p.form.set_text("肥料形态", "液态肥");
            choose_fertilizer_form(p.w);
        }
        FormulaInputs in = p.inputs(c.kind);
        FormulaPlan plan = p.plan(in);
        ASSERT_FALSE(plan.stop) << plan.stop->text;
        ASSERT_GE(plan.rows.size(), 3u);

        施肥配方(p.w, c.kind, "花生", c.form);
        ASSERT_EQ(p.docs.documents.size(), 1u);
        const FormulaDocument& shown = p.docs.documents[0];
        FormulaDocument planned = formula_document(in, plan, shown.施肥方法);
        EXPECT_EQ(planned.data_list, shown.data_list);
        EXPECT_EQ(planned.注意事项, shown.注意事项);
        EXPECT_EQ(planned.地点, shown.地点);
        EXPECT_EQ(planned.kind, shown.kind);

        for (const PlanRow& r : plan.rows) {
            if (r.肥料类型 == "有机肥" || r.肥料类型 == "降碱剂") {
                EXPECT_EQ(r.unit, AmountUnit::kg);
                continue;
            }
            EXPECT_EQ(r.unit, c.unit) << r.肥料类型;
            std::string amount = number_text(round_to(r.每公顷用量, 2)) +
                                 (c.unit == AmountUnit::kg ? "㎏/公顷" : "升/公顷");
            EXPECT_EQ(r.施用.rfind(r.肥料 + "(", 0), 0u) << r.施用;
            EXPECT_NE(r.施用.find(")\n" + amount), std::string::npos) << r.施用 << " / " << amount;
        }
    }
}

// Stops come back as values with the field to focus; nothing is planned and the inputs are
// left as they were.
TEST(FormulaPlan, StopsAreValues) {
    struct Case {
        std::function<void(FormulaInputs&)> change;
        const char* title;
        const char* text_start;
        StopFocus focus;
    } cases[] = {
        {[](FormulaInputs& in) { in.目标产量.reset(); }, "提醒", "请输入目标产量", StopFocus::目标产量},
        {[](FormulaInputs& in) { in.行穴距 = "0,0.12"; }, "提醒", "行穴距“0,0.12”", StopFocus::行穴距},
        {[](FormulaInputs& in) { in.作物数据 = nullptr; }, "提醒", "缺少100㎏收获物", StopFocus::none},
        {[](FormulaInputs& in) { in.作物数据.erase("固态肥"); }, "施肥配方计算终止！",
         "花生缺少“固态肥”的计算系数", StopFocus::none},
        {[](FormulaInputs& in) { in.panel[0].养分 = "N:0"; }, "施肥配方计算终止！",
         "“尿素”的养分含量中没有N", StopFocus::none},
        // A data bank from before the ranges: the setting and its value are named.
        {[](FormulaInputs& in) { in.作物数据["固态肥"]["土壤容重"] = -5; }, "施肥配方计算终止！",
         "花生“固态肥”的计算系数“土壤容重”的值-5.0超出范围：应在0.8～2 g/cm³之间", StopFocus::none},
        {[](FormulaInputs& in) { in.作物数据["固态肥"]["根瘤菌供氮比"] = 1e308; },
         "施肥配方计算终止！", "花生“固态肥”的计算系数“根瘤菌供氮比”的值1e+308超出范围",
         StopFocus::none},
        {[](FormulaInputs& in) { in.作物数据["钙(Ca)"] = -2.0; }, "施肥配方计算终止！",
         "花生每100㎏收获物所需养分“钙(Ca)”的值-2.0超出范围", StopFocus::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text_start);
        Plot p;
        FormulaInputs in = p.inputs();
        c.change(in);
        FormulaPlan plan = p.plan(in);
        ASSERT_TRUE(plan.stop);
        EXPECT_EQ(plan.stop->title, c.title);
        EXPECT_EQ(plan.stop->text.rfind(c.text_start, 0), 0u) << plan.stop->text;
        EXPECT_EQ(plan.stop->focus, c.focus);
        EXPECT_TRUE(plan.rows.empty());
        EXPECT_TRUE(plan.注意事项.empty());
    }
}

// Replacements are listed for the caller to put into the form; the plan already counts them.
TEST(FormulaPlan, ReplacementsAreListedNotWritten) {
    Plot p;
    p.form.set_text("有效磷", "100");  // phosphorus covered: 钙镁磷肥 gives way
    FormulaInputs in = p.inputs();
    ASSERT_EQ(in.panel[3].肥料, "钙镁磷肥");
    FormulaPlan plan = p.plan(in);
    ASSERT_FALSE(plan.stop);
    EXPECT_EQ(p.form.text("钙肥"), "钙镁磷肥");  // the form is not touched
    std::vector<std::tuple<std::size_t, std::string, std::string>> changes;
    for (const auto& c : plan.slot_changes) changes.emplace_back(c.slot, c.肥料, c.养分);
    EXPECT_EQ(changes, (std::vector<std::tuple<std::size_t, std::string, std::string>>{
                           {panel_index(Nutrient::Ca), "石膏", "Ca:23.0,S:18.0"},
                           {panel_index(Nutrient::Mg), "硫酸镁", "Mg:10.0,S:13.0"}}));
    EXPECT_FALSE(plan.pH_defaulted);
    ASSERT_TRUE(row(plan, "钙肥"));
    EXPECT_EQ(row(plan, "钙肥")->肥料, "石膏");
    // The document names each fertiliser put in place of the one picked, for the result line.
    const FormulaDocument document = formula_document(in, plan, "");
    EXPECT_EQ(document.替换, (std::vector<std::string>{"钙肥：钙镁磷肥→石膏",
                                                        "镁肥：" + in.panel[4].肥料 + "→硫酸镁"}));
    EXPECT_EQ(replacements_text(document),
              "（已替换：钙肥：钙镁磷肥→石膏；镁肥：" + in.panel[4].肥料 + "→硫酸镁）");

    // The quick kind lists its compound in the three slots; an unread pH is written as 6.0.
    in = p.inputs(FormulaKind::快捷);
    in.人工选择 = true;
    in.pH_read = false;
    plan = p.plan(in);
    ASSERT_FALSE(plan.stop);
    std::vector<std::size_t> slots;
    for (const auto& c : plan.slot_changes) slots.push_back(c.slot);
    EXPECT_EQ(slots, (std::vector<std::size_t>{panel_index(Nutrient::N), panel_index(Nutrient::P),
                                               panel_index(Nutrient::K)}));
    EXPECT_TRUE(plan.pH_defaulted);
    EXPECT_EQ(formula_document(in, plan, "").替换.size(), 3u);  // 氮肥, 磷肥, 钾肥 → the compound
}

// A magnesium fertiliser that is also another slot's fertiliser is planned as one amount in
// that slot's row, whichever slot it is, and the row shows the amount planned.
TEST(FormulaPlan, MagnesiumFoldsIntoTheSlotItShares) {
    // Little magnesium: what the shared amount brings leaves some for the magnesium row.
    const PanelEntry compound{"镁复合肥", "N:10.0,P₂O₅:10.0,K₂O:10.0,Mg:0.5", {}};
    const PanelEntry calcium{"钙镁磷肥", "P₂O₅:14.0,Ca:25.0,Mg:10.0", {}};
    struct Case {
        FormulaKind kind;
        std::size_t slot;  // panel position the magnesium fertiliser shares
        const char* row;
    } cases[] = {{FormulaKind::精准, 0, "氮肥"},
                 {FormulaKind::精准, 1, "磷肥"},
                 {FormulaKind::精准, 2, "钾肥"},
                 {FormulaKind::精准, 3, "钙肥"},
                 {FormulaKind::快捷, 0, "复合肥"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        Plot p;
        FormulaInputs in = p.inputs(c.kind);
        in.人工选择 = true;
        in.soil.养分[Nutrient::Mg] = 0;
        in.作物数据["镁(Mg)"] = 5.0;  // more than the shared amount brings along
        const PanelEntry& shared = c.slot == 3 ? calcium : compound;
        if (c.kind == FormulaKind::快捷)
            in.panel[4] = {"硫酸钾复合肥", "Mg:2.0", {}};
        else
            in.panel[4] = in.panel[c.slot] = shared;
        FormulaPlan plan = p.plan(in);
        ASSERT_FALSE(plan.stop) << plan.stop->text;
        EXPECT_FALSE(row(plan, "镁肥"));
        const PlanRow* r = row(plan, c.row);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->肥料, in.panel[4].肥料);

        // The same plot with the magnesium fertiliser in its own slot only: the shared row
        // carries both amounts.
        FormulaInputs apart = in;
        apart.panel[4].肥料 += "（单独）";
        FormulaPlan separate = p.plan(apart);
        ASSERT_FALSE(separate.stop) << separate.stop->text;
        const PlanRow* own = row(separate, "镁肥");
        const PlanRow* other = row(separate, c.row);
        ASSERT_TRUE(own);
        // A slot whose need the soil covers has no row of its own.
        double other_amount = other ? other->每公顷用量 : 0;
        EXPECT_NEAR(r->每公顷用量, own->每公顷用量 + other_amount, 1e-9);
        EXPECT_NE(r->施用.find(")\n" + number_text(round_to(r->每公顷用量, 2))), std::string::npos)
            << r->施用;
    }
}

// Form and content type follow one rule: a panel in the other unit stops the formula instead of
// reading grams per litre as percent; any solid form picks the percent catalogue.
TEST(FormulaPlan, ContentTypeMustMatchTheForm) {
    struct Case {
        const char* form;
        const char* type;
        bool stops;
    } cases[] = {{"固态肥", "克/升", true},
                 {"颗粒肥", "克/升", true},
                 {"液态肥", "百分比(%)", true},
                 {"颗粒肥", "百分比(%)", false},
                 {"固态肥", "百分比(%)", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.form) + " " + c.type);
        Plot p;
        p.crop_needs()[c.form] = p.crop_needs()["固态肥"];
        FormulaInputs in = p.inputs();
        in.肥料形态 = c.form;
        in.养分含量 = c.type;
        FormulaPlan plan = p.plan(in);
        ASSERT_EQ(plan.stop.has_value(), c.stops);
        if (c.stops) {
            EXPECT_EQ(plan.stop->title, "施肥配方计算终止！");
            EXPECT_NE(plan.stop->text.find(c.type), std::string::npos) << plan.stop->text;
            EXPECT_EQ(plan.stop->focus, StopFocus::养分含量);
        } else {
            EXPECT_EQ(row(plan, "氮肥")->unit, AmountUnit::kg);
        }
    }

    // Choosing a solid form in the panel shows the percent catalogue.
    Plot p;
    p.form.set_text("肥料形态", "颗粒肥");
    choose_fertilizer_form(p.w);
    EXPECT_EQ(p.form.text("养分含量"), "百分比(%)");
    p.form.set_text("养分含量", "克/升");
    choose_content_type(p.w);
    EXPECT_EQ(p.form.text("肥料形态"), "液态肥");
}

// Every row's per-metre and per-hole figures follow the plot's spacing: the per-hole figure of
// sulphur, the trace elements and cobalt too, and the per-metre figure along rows as far apart
// as the larger number of 行穴距.
TEST(FormulaPlan, PerMetreAndPerHoleFollowTheSpacing) {
    struct Case {
        const char* spacing;
        double row_metres;
        double holes;
    } cases[] = {{"0.4,0.12", 0.4, 208333}, {"0.10,0.45", 0.45, 222222}, {"0.5,0.2", 0.5, 100000}};
    // The two numbers before "g/m" and "g/穴" of an application text.
    auto figure = [](const std::string& text, const std::string& unit) {
        auto end = text.find(unit);
        if (end == std::string::npos) return -1.0;
        auto start = text.find_last_of(" (", end);
        return std::stod(text.substr(start + 1, end - start - 1));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spacing);
        Plot p;
        p.crop_needs()["钴(Co)"] = 5.0;  // a cobalt row as well
        p.form.set_text("特种肥料", "硫酸钴");
        panel_pick(p.w, *panel_slot("特种肥料"));
        FormulaInputs in = p.inputs();
        in.行穴距 = c.spacing;
        in.soil.养分[Nutrient::S] = in.soil.养分[Nutrient::B] = 0;  // rows for sulphur and boron
        FormulaPlan plan = p.plan(in);
        ASSERT_FALSE(plan.stop) << plan.stop->text;
        std::set<std::string> checked;
        for (const PlanRow& r : plan.rows) {
            if (r.肥料类型 == "有机肥" || r.肥料类型 == "降碱剂") continue;
            // kg per hectare over (10,000 / row spacing) metres of row, in grams.
            EXPECT_NEAR(figure(r.施用, "g/m"), r.每公顷用量 * c.row_metres / 10, 0.0006)
                << r.施用;
            // A per-hole figure that rounds to 0 is left out.
            const double per_hole = r.每公顷用量 / c.holes * 1000;
            if (per_hole >= 0.0005) {
                EXPECT_NEAR(figure(r.施用, "g/穴"), per_hole, 0.0006) << r.施用;
            }
            checked.insert(r.肥料类型);
        }
        for (const char* label : {"氮肥", "钙肥", "硫肥", "硼肥", "钴肥"})
            EXPECT_TRUE(checked.count(label)) << label;
    }
}
