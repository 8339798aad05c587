/*
 * Plans the fertiliser rows of one formula from the soil test, the crop's needs and coefficients,
 * and the catalogue. Planner::run takes its steps in a fixed order: needs and soil supply,
 * calcium, nitrogen with phosphorus and potassium, magnesium, the trace elements, and last the
 * rows. The steps share panel_, basis_ and steps_ and build on what earlier ones left there. A
 * step that cannot go on throws Stopped, which 计算施肥配方 turns into the plan's stop with no rows.
 * formula_document then lays a plan out for the document writer.
 */
#include "core/formula/formula_plan.h"

#include <algorithm>
#include <map>

#include "core/formula/advice.h"
#include "core/formula/base_formulas.h"
#include "core/formula/formula_request.h"
#include "core/formula/plan_steps.h"
#include "core/model/fertilizer_content.h"
#include "core/model/number_text.h"
#include "core/model/nutrient_text.h"
#include "core/model/panel_slot.h"
#include "core/model/setting_ranges.h"
#include "core/model/soil_values.h"

namespace sendrilo {

namespace {

constexpr const char* kStopTitle = "施肥配方计算终止！";

using Slot = std::size_t;
using namespace slots;

// A static object, so that callers can keep the reference. It stands in for a catalogue that is no
// object and for an entry without 养分.
const Json& empty_object() {
    static const Json empty = Json::object();
    return empty;
}

// The coefficients that only the soil's supply reads; the use efficiencies go to the steps' basis.
struct Coefficients {
    double 土壤容重 = 0, 耕层厚度 = 0, 根瘤菌供氮比 = 0, 校正系数 = 0;
};

// A stop thrown inside the computation and turned into the plan's value at its end.
struct Stopped {
    FormulaStop stop;
};

// One run over one set of inputs. It holds references to the inputs, the catalogue and the plan,
// so all three must outlive it. Fertilisers changed on the way go to the copy panel_ and to
// plan_.slot_changes; the inputs stay as the user gave them.
class Planner {
  public:
    Planner(const FormulaInputs& in, const Json& catalogue, FormulaPlan& plan)
        : in_(in),
          catalogue_(catalogue.is_object() ? catalogue : empty_object()),
          plan_(plan),
          panel_(in.panel),
          solid_(is_solid_form(in.肥料形态)),
          quick_(in.kind == FormulaKind::快捷) {
        // The steps read needs, supplies and efficiencies through this pointer. basis_ is still
        // empty here; needs_and_coefficients and supplies fill it before the first amount is
        // computed.
        steps_.basis = &basis_;
    }

    // The order of the calls matters: the choice of calcium fertiliser needs the soil's supply,
    // the net needs want the calcium and the agent, and rows reads the amounts of them all. With
    // `start` the run also hands out its state from before the first amount.
    void run(std::optional<PlanStart>* start = nullptr) {
        needs_and_coefficients();
        supplies();
        // Taken before any fertiliser is swapped or counted. It stays empty when 添加磷酸脲 finds no
        // data, the same case in which calcium_and_agent stops the plan.
        if (start) {
            auto agent = 添加磷酸脲(in_.soil.pH, catalogue_);
            if (agent)
                *start = PlanStart{basis_, steps_, agent->氮, agent->磷, agent->text.empty() ? "" : "磷酸脲",
                                   agent->每公顷用量};
        }
        calcium_and_magnesium_choice();
        calcium_and_agent();
        net_nitrogen_phosphorus_potassium();
        // The three needs are read only now, after calcium and the agent have been counted. A stop
        // thrown above skips this, so npk_set tells whether npk was filled.
        if (start && *start) {
            (*start)->npk = {steps_.need_N, steps_.need_P, steps_.need_K};
            (*start)->npk_set = true;
        }
        if (quick_)
            compound();
        else
            single_fertilizers();
        magnesium();
        sulphur_trace_elements_and_special();
        rows();
    }

  private:
    const FormulaInputs& in_;
    const Json& catalogue_;
    FormulaPlan& plan_;
    std::array<PanelEntry, 13> panel_;  // as the run leaves the form
    bool solid_;
    bool quick_;

    HoleCount planting_;
    Coefficients k_;
    // The amounts, computed on numbers alone.
    PlanBasis basis_;
    PlanSteps steps_;
    // Refers into basis_, so what supplies() writes here is what the steps see through
    // steps_.basis.
    PerNutrient<double>& supply_ = basis_.supply;
    std::optional<AgentResult> agent_;
    // Fertiliser name to a number, given out by fertilizer() on the name's first use.
    std::map<std::string, int> ids_;
    // One per slot, kept as a member because the StepFertilizer that fertilizer() returns points
    // into it.
    std::array<ContentVector, 13> contents_{};
    struct Trace {
        Nutrient nutrient;
        Slot slot;
        double amount = 0;
    };
    std::vector<Trace> traces_;  // sulphur, trace elements and the 特种肥料
    bool 缺硼 = false, 缺铁 = false;

    double need(Nutrient i) const { return basis_.need[i]; }
    const std::string& name(Slot s) const { return panel_[s].肥料; }
    const std::string& text(Slot s) const { return panel_[s].养分; }

    [[noreturn]] static void stop(std::string title, std::string text,
                                  StopFocus focus = StopFocus::none) {
        throw Stopped{{std::move(title), std::move(text), focus}};
    }
    // The one place where panel_ changes. It records every call, even one that puts back the same
    // name; formula_document leaves those out of its list of replacements.
    void put(Slot s, const std::string& fertilizer, const std::string& content) {
        panel_[s].肥料 = fertilizer;
        panel_[s].养分 = content;
        plan_.slot_changes.push_back({s, fertilizer, content});
    }

    // Null when the catalogue lacks the name or its entry is no object. Otherwise the pointer
    // leads into the catalogue itself, not to a copy.
    const Json* entry(const std::string& fertilizer) const {
        auto it = catalogue_.find(fertilizer);
        if (it == catalogue_.end() || !it->is_object()) return nullptr;
        return &*it;
    }
    static const Json& nutrients_of(const Json& e) {
        auto it = e.find("养分");
        return it == e.end() ? empty_object() : *it;
    }
    std::string catalogue_text(const std::string& fertilizer) const {
        const Json* e = entry(fertilizer);
        if (!e || !e->contains("养分")) return "";
        return nutrient_map_text((*e)["养分"]);
    }
    ContentVector contents_of(const std::string& content_text) const {
        return 肥料养分含量(f_content(content_text, in_.肥料形态));
    }

    // Fertiliser that supplies q kg per hectare of a nutrient with efficiency e and content c.
    // Without a divisor there is nothing to plan unless the need is positive.
    double amount_rule(double q, double e, double c, const std::string& fertilizer,
                       const char* nutrient, const char* efficiency = nullptr) const {
        if (auto amount = step_amount(q, e, c, solid_)) return *amount;
        {
            // The first cause that applies gives the message: an efficiency of 0, then a slot
            // without a fertiliser, then a fertiliser without the nutrient. An empty slot must be
            // caught before the last case, which quotes the fertiliser's name.
            if (efficiency && e == 0)
                stop(kStopTitle, in_.作物 + "“" + in_.肥料形态 + "”的计算系数“" + efficiency +
                                     "”为0，无法计算“" + fertilizer +
                                     "”的用量。请在设置中修改计算系数。");
            if (fertilizer.empty())
                stop(kStopTitle, std::string("没有选择提供") + nutrient +
                                     "的肥料，无法计算施肥配方。请在肥料栏中选择肥料。");
            stop(kStopTitle, "“" + fertilizer + "”的养分含量中没有" + nutrient +
                                 "，无法计算其用量。请改选含" + nutrient +
                                 "的肥料，或在其养分含量中填写" + nutrient + "含量后按回车保存。");
        }
        return 0;
    }

    // Turns a step's stop into the user's message.
    void check() const {
        // A step only records why it stopped. Running amount_rule again on the recorded figures
        // throws the matching message, so check() has to follow each step before its amounts are
        // used.
        if (const auto& s = steps_.stop)
            amount_rule(s->q, s->e, s->c, name(s->slot), s->nutrient, s->efficiency);
    }
    // The slot's fertiliser for the arithmetic: equal names are one fertiliser.
    StepFertilizer fertilizer(Slot s) {
        // emplace keeps the number of a name already known. The first name gets 0 and the next new
        // one 1, so a compound picked for both 氮肥 and 磷肥 has one id in both slots.
        auto id = ids_.emplace(name(s), static_cast<int>(ids_.size())).first->second;
        contents_[s] = contents_of(text(s));
        return {id, &contents_[s]};
    }

    // Checks the inputs, then fills basis_ and the opening needs of steps_. The first failing
    // check decides the message, in the order yield, form against content type, spacing, crop
    // needs, coefficients.
    void needs_and_coefficients() {
        if (!in_.目标产量) stop("提醒", "请输入目标产量, 必须为不带单位的纯数字！", StopFocus::目标产量);
        if (form_of(in_.养分含量) != std::string_view(form_of(content_type_of(in_.肥料形态))))
            stop(kStopTitle,
                 "肥料形态“" + in_.肥料形态 + "”的养分含量按“" + content_type_of(in_.肥料形态) +
                     "”计算，而肥料栏的养分含量类型是“" + in_.养分含量 +
                     "”，两者不符，无法计算施肥配方。请重新选择肥料形态或养分含量。",
                 StopFocus::养分含量);
        auto holes = 单位面积穴数(in_.行穴距);
        if (!holes)
            stop("提醒",
                 "行穴距“" + in_.行穴距 +
                     "”无法算出每公顷穴数，请输入有效的行距和穴距（单位：米，都不能为0），例如0.4,"
                     "0.12。",
                 StopFocus::行穴距);
        planting_ = *holes;

        for (const char* key : need_keys()) {
            auto it = in_.作物数据.is_object() ? in_.作物数据.find(key) : in_.作物数据.end();
            // Only needs that are present as numbers are tested for their range. Missing ones are
            // left to crop_needs and the test for nitrogen, phosphorus and potassium below.
            if (it == in_.作物数据.end() || !it->is_number()) continue;
            std::string why = setting_range_error(SettingKind::需求, key, it->get<double>(), key);
            if (!why.empty())
                stop(kStopTitle, in_.作物 + "每100㎏收获物所需养分" + why + "请在设置中修改后再计算。");
        }
        // Nitrogen, phosphorus and potassium must all differ from 0. The other nutrients may be 0
        // and pass into basis_ as they are.
        auto needs = crop_needs(in_.作物数据, *in_.目标产量);
        if (!needs || (*needs)[Nutrient::N].get<double>() == 0 ||
            (*needs)[Nutrient::P].get<double>() == 0 || (*needs)[Nutrient::K].get<double>() == 0)
            stop("提醒", "缺少100㎏收获物所需要的氮磷钾数据，无法计算施肥配方！");
        for (std::size_t i = 0; i < kNutrientCount; ++i)
            basis_.need[static_cast<Nutrient>(i)] = (*needs)[static_cast<Nutrient>(i)].get<double>();
        if (!in_.pH_read) plan_.pH_defaulted = true;

        auto set = in_.作物数据.find(in_.肥料形态);
        if (set == in_.作物数据.end() || !set->is_object())
            stop(kStopTitle, in_.作物 + "缺少“" + in_.肥料形态 +
                                 "”的计算系数，无法计算施肥配方。请在设置中补充。");
        // Reads one coefficient of the chosen form. A missing, non-numeric or out-of-range value
        // stops the plan instead of counting as 0.
        auto key = [&](const char* name) {
            auto it = set->find(name);
            if (it == set->end() || !it->is_number())
                stop(kStopTitle, in_.作物 + "“" + in_.肥料形态 + "”的计算系数缺少“" + name +
                                     "”或其值不是数字，无法计算施肥配方。请在设置中补充。");
            std::string why = setting_range_error(SettingKind::系数, name, it->get<double>(), name);
            if (!why.empty())
                stop(kStopTitle, in_.作物 + "“" + in_.肥料形态 + "”的计算系数" + why +
                                     "请在设置中修改后再计算。");
            return it->get<double>();
        };
        k_.土壤容重 = key("土壤容重");
        k_.耕层厚度 = key("耕层厚度");
        k_.根瘤菌供氮比 = key("根瘤菌供氮比");
        k_.校正系数 = key("校正系数");
        basis_.钙肥利用率 = key("钙肥利用率");
        basis_.氮肥利用率 = key("氮肥利用率");
        basis_.磷肥利用率 = key("磷肥利用率");
        basis_.钾肥利用率 = key("钾肥利用率");
        basis_.solid = solid_;
        basis_.quick = quick_;

        const std::string& extra = name(特种肥料);
        // The part of the nitrogen need that the 特种肥料 takes over; "ARC" in its name adds 0.1 with
        // or without 根瘤菌. At a 根瘤菌供氮比 of 0.5 and with both in the name, the share is 0.6 and a
        // need of 200 kg leaves 80. Only steps_.need_N is lowered; basis_.need keeps the full 200.
        double share = 0;
        if (text_contains(extra, "根瘤菌")) share = k_.根瘤菌供氮比;
        if (text_contains(extra, "ARC")) share += 0.1;
        steps_.need_N = need(Nutrient::N) * (1 - share);
        steps_.need_P = need(Nutrient::P);
        steps_.need_K = need(Nutrient::K);
        steps_.need_Mg = need(Nutrient::Mg);
    }

    // What the soil supplies, kg per hectare.
    void supplies() {
        const SoilTest& s = in_.soil;
        // The factor from soil content to amount per hectare. A layer of 20 cm at a density of 1.3
        // g/cm³ gives 10 × 0.2 × 1.3 = 2.6, the kilograms per hectare that 1 mg per kg of soil
        // comes to.
        double M = 10 * (k_.耕层厚度 / 100) * k_.土壤容重;
        double f = k_.校正系数;
        supply_[Nutrient::N] = 土壤供肥(s.养分[Nutrient::N], M, f);
        supply_[Nutrient::P] = 土壤供肥(s.养分[Nutrient::P], M, f);
        supply_[Nutrient::K] = 土壤供肥(s.养分[Nutrient::K], M, f);
        // Calcium takes a fixed 0.04 in place of 校正系数, so changing that coefficient leaves the
        // calcium supply as it is.
        supply_[Nutrient::Ca] = 土壤供肥(s.养分[Nutrient::Ca] * 200.4, M, 0.04);
        supply_[Nutrient::Mg] = 土壤供肥(s.养分[Nutrient::Mg] * 124.5, M, f);
        supply_[Nutrient::S] = 土壤供肥(s.养分[Nutrient::S], M, f);
        supply_[Nutrient::B] = 土壤供肥(s.养分[Nutrient::B], M, f);
        supply_[Nutrient::Fe] = 土壤供肥(s.养分[Nutrient::Fe], M, f);
        supply_[Nutrient::Zn] = 土壤供肥(s.养分[Nutrient::Zn], M, f);
        supply_[Nutrient::Mo] = 土壤供肥(s.养分[Nutrient::Mo], M, f);
        supply_[Nutrient::Cu] = 土壤供肥(s.养分[Nutrient::Cu], M, f);
        supply_[Nutrient::Mn] = 土壤供肥(s.养分[Nutrient::Mn], M, f);
        supply_[Nutrient::Co] = 土壤供肥(s.养分[Nutrient::Co], M, f);
        supply_[Nutrient::Si] = 土壤供肥(s.养分[Nutrient::Si], M, f);
    }

    // Puts the first fertiliser of the slot's choice list whose nutrient map passes `fits`
    // into the slot. Names the catalogue lacks are skipped.
    template <class Fits>
    void replace_from_choices(Slot s, Fits fits) {
        // The order of the list is the order of preference. When no candidate passes, the slot
        // keeps the fertiliser it has.
        for (const auto& candidate : panel_[s].choices) {
            const Json* e = entry(candidate);
            if (!e || !fits(nutrients_of(*e))) continue;
            // With 避免含氯 a replacement must not bring chloride in. The fertiliser already in the
            // slot is not tested here; rows() names it in the precautions if it carries chloride.
            if (in_.避免含氯 && carries_chloride(candidate, &nutrients_of(*e))) continue;
            put(s, candidate, catalogue_text(candidate));
            return;
        }
    }

    // Phosphorus-free calcium and magnesium fertilisers where the soil has plenty.
    void calcium_and_magnesium_choice() {
        const Json* ca = entry(name(钙肥));
        // The calcium fertiliser must have nutrient data even where no calcium turns out to be
        // needed. A magnesium fertiliser missing from the catalogue merely counts as one without
        // nutrients.
        if (!ca || !ca->contains("养分")) stop(kStopTitle, in_.肥料形态 + "肥料数据库无钙肥数据。");
        Json ca_nutrients = (*ca)["养分"];
        const Json* mg = entry(name(镁肥));
        Json mg_nutrients = mg ? nutrients_of(*mg) : Json::object();
        // Swaps only when the user did not choose by hand and the soil alone gives more phosphorus
        // than the crop needs: a need of 60 against a supply of 75 swaps, 60 against 60 does not.
        if (!in_.人工选择 && steps_.need_P < supply_[Nutrient::P]) {
            if (text_contains(joined_keys(ca_nutrients), "P"))
                replace_from_choices(
                    钙肥, [](const Json& n) { return !text_contains(joined_keys(n), "P"); });
            // The magnesium replacement has the stricter test: it may carry neither phosphorus nor
            // calcium.
            if (text_contains(joined_keys(mg_nutrients), "P"))
                replace_from_choices(镁肥, [](const Json& n) {
                    std::string keys = joined_keys(n);
                    return !text_contains(keys, "P") && !text_contains(keys, "Ca");
                });
        }
    }

    // Calcium, and urea phosphate on alkaline soil.
    void calcium_and_agent() {
        steps_.calcium(fertilizer(钙肥), !name(钙肥).empty());
        check();
        // From here on agent_ holds a value, which the next step and rows() rely on when they
        // dereference it. Soil that needs no agent still gives a result, one with an empty text.
        agent_ = 添加磷酸脲(in_.soil.pH, catalogue_);
        if (!agent_)
            stop(kStopTitle, in_.肥料形态 + "肥料数据库无磷酸脲数据，无法计算盐碱地（pH " +
                                 number_text(in_.soil.pH) + "）所需降碱剂的用量。");
    }

    // What nitrogen, phosphorus and potassium the fertilisers still have to supply.
    void net_nitrogen_phosphorus_potassium() {
        steps_.after_calcium(agent_->氮, agent_->磷);
    }

    // The quick kind: one compound in the N, P and K slots, 70 % of its largest amount.
    void compound() {
        std::string content = catalogue_text(kCompound);
        // All three slots show the compound, but only 氮肥 is computed and turned into a row; the
        // other two would repeat it.
        for (Slot s : {氮肥, 磷肥, 钾肥}) put(s, kCompound, content);
        steps_.compound(fertilizer(氮肥));
        check();
    }

    // The precise kind: one fertiliser per nutrient as chosen; a compound gives way to a
    // simple fertiliser when the soil covers one of the three needs.
    void single_fertilizers() {
        // A compound would also apply the nutrient whose need is already 0, hence the swap. A
        // choice made by hand is kept.
        if (!in_.人工选择 && (steps_.need_N == 0 || steps_.need_P == 0 || steps_.need_K == 0))
            for (Slot s : {氮肥, 磷肥, 钾肥}) {
                // Up to two nutrients pass as simple. Three or more make a compound, which gives
                // way to the first choice with fewer than three.
                if (f_content(text(s), in_.肥料形态).size() <= 2) continue;
                replace_from_choices(s, [](const Json& n) { return n.size() < 3; });
            }
        // Each stop is raised before the next step runs, so the message is about the first
        // nutrient in trouble.
        steps_.nitrogen(fertilizer(氮肥));
        check();
        steps_.phosphorus(fertilizer(磷肥));
        check();
        steps_.potassium(fertilizer(钾肥));
        check();
    }

    void magnesium() {
        steps_.magnesium(fertilizer(镁肥));
        check();
    }

    double net_of(Nutrient n) const { return steps_.net_of(n); }

    // Sulphur, the trace elements, and cobalt for the legumes or silicon for other crops.
    void sulphur_trace_elements_and_special() {
        ElementSlots slots;
        // The contents are taken from panel_ in the order of kElementSteps, and amounts.amount
        // comes back in the same order; the loop further down pairs them by index.
        for (std::size_t i = 0; i < kElementSteps.size(); ++i)
            slots.content[i] = content_under(
                f_content(text(panel_index(kElementSteps[i].nutrient)), in_.肥料形态),
                kElementSteps[i].key);
        set_special_element(slots, in_.作物, f_content(text(特种肥料), in_.肥料形态));
        const ElementAmounts amounts = steps_.elements(slots);
        check();
        // Kept for rows(), where they decide what the precautions say about boron and iron.
        缺硼 = net_of(Nutrient::B) > 0;
        缺铁 = net_of(Nutrient::Fe) > 0;
        for (std::size_t i = 0; i < kElementSteps.size(); ++i)
            traces_.push_back(
                {kElementSteps[i].nutrient, panel_index(kElementSteps[i].nutrient), amounts.amount[i]});
        // The special amount exists only for an element set in `slots`, so slots.special may be
        // dereferenced here.
        if (amounts.special)
            traces_.push_back({*slots.special, 特种肥料, *amounts.special});
    }

    // Adds a row only if there is something to apply. With 仅用量 the amount itself is tested, and
    // contents and text stay empty; otherwise an empty text from 需肥量 means no row.
    void add_row(const char* label, std::optional<Nutrient> nutrient, const std::string& fertilizer,
                 const std::string& content, double amount) {
        if (in_.仅用量) {
            // The same rows as the texts give: only those with something to apply.
            if (amount > 0)
                plan_.rows.push_back({label, nutrient, fertilizer, Json::object(), amount,
                                      solid_ ? AmountUnit::kg : AmountUnit::L, ""});
            return;
        }
        // Every row's per-hole and per-metre figures follow the plot's own spacing.
        std::string cell =
            需肥量(fertilizer, content, amount, in_.肥料形态, planting_.公顷穴数, planting_.行距);
        if (cell.empty()) return;
        plan_.rows.push_back({label, nutrient, fertilizer, f_content(content, in_.肥料形态), amount,
                              solid_ ? AmountUnit::kg : AmountUnit::L, cell});
    }

    // Writes the rows in the order the document shows them, whatever order the amounts were
    // computed in. Everything it reads is final by now.
    void rows() {
        std::string organic = 有机肥用量(in_.有机质);
        if (!organic.empty()) {
            // The less organic matter, the more manure: 25 gives 15 tonnes, 20 and 15 give 30, 10
            // and below give 45. The limits belong to the lower tier, and a missing value counts
            // as the richest soil. The row holds kilograms, so 45 tonnes become 45000.
            double tonnes = !in_.有机质 || *in_.有机质 > 20 ? 15 : *in_.有机质 > 10 ? 30 : 45;
            plan_.rows.push_back({"有机肥", std::nullopt, "有机肥", Json::object(),
                                  tonnes * 1000, AmountUnit::kg, organic});
        }
        if (quick_)
            add_row("复合肥", std::nullopt, kCompound, text(氮肥), steps_.amount_N);
        else {
            add_row("氮肥", Nutrient::N, name(氮肥), text(氮肥), steps_.amount_N);
            add_row("磷肥", Nutrient::P, name(磷肥), text(磷肥), steps_.amount_P);
            add_row("钾肥", Nutrient::K, name(钾肥), text(钾肥), steps_.amount_K);
        }
        add_row("钙肥", Nutrient::Ca, name(钙肥), text(钙肥), steps_.amount_Ca);
        // The agent is a solid whatever the formula's form, so its contents are read as 固态肥 and
        // its amount is in kilograms even in a liquid formula.
        if (!agent_->text.empty())
            plan_.rows.push_back({"降碱剂", std::nullopt, "磷酸脲",
                                  f_content(agent_->养分, "固态肥"), agent_->每公顷用量,
                                  AmountUnit::kg, agent_->text});
        add_row("镁肥", Nutrient::Mg, name(镁肥), text(镁肥), steps_.amount_Mg);
        // Document order: the elements', then the 特种肥料's.
        static const auto order = [] {
            std::vector<std::pair<Nutrient, const char*>> out;
            for (std::size_t i : kElementDocumentOrder) {
                const Nutrient n = kElementSteps[i].nutrient;
                out.emplace_back(n, fertilizer_panel()[panel_index(n)].combo);
            }
            // Cobalt and silicon share the 特种肥料 slot, so their labels are written out here instead
            // of being taken from the panel.
            out.emplace_back(Nutrient::Co, "钴肥");
            out.emplace_back(Nutrient::Si, "硅肥");
            return out;
        }();
        // The order of the labels leads and the traces are searched for each, which sorts them. A
        // nutrient without a trace gives no row.
        for (const auto& [n, label] : order)
            for (const Trace& t : traces_)
                if (t.nutrient == n)
                    add_row(label, n, name(t.slot), text(t.slot), t.amount);
        // A run for amounts alone ends here, without precautions.
        if (in_.仅用量) return;
        plan_.注意事项 = precautions_text(in_.作物, in_.soil.pH, 缺硼, 缺铁);
        if (in_.避免含氯) {
            // Gathered from the finished rows, so it covers replacements as well as the user's own
            // picks. A fertiliser that fills several rows is named once. One without a catalogue
            // entry is judged without a nutrient map.
            std::vector<std::string> chloride;
            for (const PlanRow& row : plan_.rows) {
                const Json* e = entry(row.肥料);
                if (carries_chloride(row.肥料, e ? &nutrients_of(*e) : nullptr) &&
                    std::find(chloride.begin(), chloride.end(), row.肥料) == chloride.end())
                    chloride.push_back(row.肥料);
            }
            plan_.注意事项 += chloride_text(in_.作物, chloride);
        }
    }
};

}  // namespace

// Lists, in the order of crop_soil_values, the nutrients whose soil values this crop's plan has to
// have from a test.
std::vector<Nutrient> soil_values_read(const FormulaInputs& inputs) {
    std::vector<Nutrient> out;
    for (const SoilValueInfo& v : crop_soil_values(inputs.作物)) {
        // Chloride, organic matter and pH are not planned from a value the plot must have.
        if (!v.nutrient || *v.nutrient == Nutrient::Cl) continue;
        // Cobalt counts only when the 特种肥料 picked contains it.
        if (*v.nutrient == Nutrient::Co &&
            !f_content(inputs.panel[特种肥料].养分, inputs.肥料形态).contains("Co"))
            continue;
        out.push_back(*v.nutrient);
    }
    return out;
}

// For callers that want the plan alone; the start is computed all the same and dropped.
FormulaPlan 计算施肥配方(const FormulaInputs& inputs, const Json& catalogue) {
    std::optional<PlanStart> start;
    return 计算施肥配方(inputs, catalogue, start);
}

// `start` can be filled even when the plan ends in a stop, since it is taken early in the run.
// Exceptions other than Stopped pass through to the caller.
FormulaPlan 计算施肥配方(const FormulaInputs& inputs, const Json& catalogue,
                         std::optional<PlanStart>& start) {
    FormulaPlan plan;
    try {
        Planner(inputs, catalogue, plan).run(&start);
    } catch (const Stopped& s) {
        // Slot changes and pH_defaulted from before the stop remain in the plan, so a caller has
        // to look at plan.stop before using the rest.
        plan.stop = s.stop;
        plan.rows.clear();
        plan.注意事项.clear();
    }
    return plan;
}

// Fills what the inputs and the plan know. Amounts, cost, record number and the county blend keep
// their defaults for the caller to set.
FormulaDocument formula_document(const FormulaInputs& inputs, const FormulaPlan& plan,
                                 const std::string& technique) {
    FormulaDocument doc;
    doc.data_list.push_back({"肥料类型", "肥料品种、有效成分及用量"});
    for (const PlanRow& row : plan.rows) doc.data_list.push_back({row.肥料类型, row.施用});
    doc.施肥方法 = technique;
    doc.地点 = inputs.soil.地点;
    // A plan stopped for lack of a yield has none to show, and 0 takes its place.
    doc.目标产量 = inputs.目标产量.value_or(0);
    doc.kind = inputs.kind;
    doc.注意事项 = plan.注意事项;
    doc.作物名称 = inputs.作物;
    doc.缺少化验值 = inputs.缺少化验值;
    const auto& panel = fertilizer_panel();
    // Compares with what the user picked, not with an earlier change. In the quick kind a formula
    // can therefore list up to three replacements by the compound, and none for a slot that
    // already held it.
    for (const SlotChange& change : plan.slot_changes) {
        const std::string& was = inputs.panel[change.slot].肥料;
        if (change.肥料 != was)
            doc.替换.push_back(std::string(panel[change.slot].combo) + "：" +
                               (was.empty() ? "（无）" : was) + "→" + change.肥料);
    }
    return doc;
}

}  // namespace sendrilo
