#include "core/formula/formula_plan.h"

#include <algorithm>

#include "core/formula/advice.h"
#include "core/formula/base_formulas.h"
#include "core/model/fertilizer_content.h"
#include "core/model/number_text.h"
#include "core/model/nutrient_text.h"
#include "core/model/panel_slot.h"
#include "core/model/setting_ranges.h"
#include "core/model/soil_values.h"

namespace sendrilo {

namespace {

constexpr const char* kStopTitle = "施肥配方计算终止！";
constexpr const char* kCompound = "硫酸钾复合肥";

// Positions in the panel.
using Slot = std::size_t;
constexpr Slot 氮肥 = panel_index(Nutrient::N), 磷肥 = panel_index(Nutrient::P),
               钾肥 = panel_index(Nutrient::K), 钙肥 = panel_index(Nutrient::Ca),
               镁肥 = panel_index(Nutrient::Mg), 特种肥料 = panel_index("特种肥料");

const Json& empty_object() {
    static const Json empty = Json::object();
    return empty;
}

struct Coefficients {
    double 土壤容重 = 0, 耕层厚度 = 0, 根瘤菌供氮比 = 0, 校正系数 = 0, 钙肥利用率 = 0,
           氮肥利用率 = 0, 磷肥利用率 = 0, 钾肥利用率 = 0;
};

// A stop thrown inside the computation and turned into the plan's value at its end.
struct Stopped {
    FormulaStop stop;
};

class Planner {
  public:
    Planner(const FormulaInputs& in, const Json& catalogue, FormulaPlan& plan)
        : in_(in),
          catalogue_(catalogue.is_object() ? catalogue : empty_object()),
          plan_(plan),
          panel_(in.panel),
          solid_(is_solid_form(in.肥料形态)),
          quick_(in.kind == FormulaKind::快捷) {}

    void run() {
        needs_and_coefficients();
        supplies();
        calcium_and_magnesium_choice();
        calcium_and_agent();
        net_nitrogen_phosphorus_potassium();
        if (quick_)
            compound();
        else
            single_fertilisers();
        magnesium();
        sulphur_and_trace_elements();
        特种肥料_row();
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
    PerNutrient<Json> needs_{};
    double need_N = 0, need_P = 0, need_K = 0, need_Mg = 0;
    Coefficients k_;
    PerNutrient<double> supply_{};

    // Amounts per hectare and the content vectors of the slots they are planned in.
    double Ca肥 = 0, N肥 = 0, P肥 = 0, K肥 = 0, Mg肥 = 0;
    ContentVector 钙含量{}, 氮含量{}, 磷含量{}, 钾含量{}, 镁含量{};
    double Mg_N = 0, Mg_P = 0, Mg_K = 0;
    std::optional<AgentResult> agent_;
    struct Trace {
        RowNutrient nutrient;
        Slot slot;
        double amount = 0;
    };
    std::vector<Trace> traces_;  // sulphur, trace elements and the 特种肥料
    bool 缺硼 = false, 缺铁 = false;

    double need(Nutrient i) const { return needs_[i].get<double>(); }
    const std::string& name(Slot s) const { return panel_[s].肥料; }
    const std::string& text(Slot s) const { return panel_[s].养分; }

    [[noreturn]] static void stop(std::string title, std::string text,
                                  StopFocus focus = StopFocus::none) {
        throw Stopped{{std::move(title), std::move(text), focus}};
    }
    void put(Slot s, const std::string& fertiliser, const std::string& content) {
        panel_[s].肥料 = fertiliser;
        panel_[s].养分 = content;
        plan_.slot_changes.push_back({s, fertiliser, content});
    }

    const Json* entry(const std::string& fertiliser) const {
        auto it = catalogue_.find(fertiliser);
        if (it == catalogue_.end() || !it->is_object()) return nullptr;
        return &*it;
    }
    static const Json& nutrients_of(const Json& e) {
        auto it = e.find("养分");
        return it == e.end() ? empty_object() : *it;
    }
    std::string catalogue_text(const std::string& fertiliser) const {
        const Json* e = entry(fertiliser);
        if (!e || !e->contains("养分")) return "";
        return nutrient_map_text((*e)["养分"]);
    }
    ContentVector contents_of(const std::string& content_text) const {
        return 肥料养分含量(f_content(content_text, in_.肥料形态));
    }

    // Fertiliser that supplies q kg per hectare of a nutrient with efficiency e and content c.
    // Without a divisor there is nothing to plan unless the need is positive.
    double amount_rule(double q, double e, double c, const std::string& fertiliser,
                       const char* nutrient, const char* efficiency = nullptr) const {
        double divisor = e * c;
        if (divisor == 0) {
            if (!(q > 0)) return 0;
            if (efficiency && e == 0)
                stop(kStopTitle, in_.作物 + "“" + in_.肥料形态 + "”的计算系数“" + efficiency +
                                     "”为0，无法计算“" + fertiliser +
                                     "”的用量。请在设置中修改计算系数。");
            if (fertiliser.empty())
                stop(kStopTitle, std::string("没有选择提供") + nutrient +
                                     "的肥料，无法计算施肥配方。请在肥料栏中选择肥料。");
            stop(kStopTitle, "“" + fertiliser + "”的养分含量中没有" + nutrient +
                                 "，无法计算其用量。请改选含" + nutrient +
                                 "的肥料，或在其养分含量中填写" + nutrient + "含量后按回车保存。");
        }
        return solid_ ? q / divisor : q * 1000 / divisor;
    }

    // What amount a of a fertiliser with content c brings along at efficiency e. Liquid amounts
    // are litres and contents grams per litre: the product is grams.
    double carried(double a, double c, double e) const {
        double x = a * c * e;
        return solid_ ? x : x / 1000;
    }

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
            if (it == in_.作物数据.end() || !it->is_number()) continue;
            std::string why = setting_range_error(SettingKind::需求, key, it->get<double>(), key);
            if (!why.empty())
                stop(kStopTitle, in_.作物 + "每100㎏收获物所需养分" + why + "请在设置中修改后再计算。");
        }
        auto needs = crop_needs(in_.作物数据, *in_.目标产量);
        if (!needs || (*needs)[Nutrient::N].get<double>() == 0 ||
            (*needs)[Nutrient::P].get<double>() == 0 || (*needs)[Nutrient::K].get<double>() == 0)
            stop("提醒", "缺少100㎏收获物所需要的氮磷钾数据，无法计算施肥配方！");
        needs_ = *needs;
        if (!in_.pH_read) plan_.pH_defaulted = true;

        auto set = in_.作物数据.find(in_.肥料形态);
        if (set == in_.作物数据.end() || !set->is_object())
            stop(kStopTitle, in_.作物 + "缺少“" + in_.肥料形态 +
                                 "”的计算系数，无法计算施肥配方。请在设置中补充。");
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
        k_.钙肥利用率 = key("钙肥利用率");
        k_.氮肥利用率 = key("氮肥利用率");
        k_.磷肥利用率 = key("磷肥利用率");
        k_.钾肥利用率 = key("钾肥利用率");

        const std::string& extra = name(特种肥料);
        double share = 0;
        if (text_contains(extra, "根瘤菌")) share = k_.根瘤菌供氮比;
        if (text_contains(extra, "ARC")) share += 0.1;
        need_N = need(Nutrient::N) * (1 - share);
        need_P = need(Nutrient::P);
        need_K = need(Nutrient::K);
        need_Mg = need(Nutrient::Mg);
    }

    // What the soil supplies, kg per hectare.
    void supplies() {
        const SoilTest& s = in_.soil;
        double M = 10 * (k_.耕层厚度 / 100) * k_.土壤容重;
        double f = k_.校正系数;
        supply_[Nutrient::N] = 土壤供肥(s.养分[Nutrient::N], M, f);
        supply_[Nutrient::P] = 土壤供肥(s.养分[Nutrient::P], M, f);
        supply_[Nutrient::K] = 土壤供肥(s.养分[Nutrient::K], M, f);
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
        for (const auto& candidate : panel_[s].choices) {
            const Json* e = entry(candidate);
            if (!e || !fits(nutrients_of(*e))) continue;
            put(s, candidate, catalogue_text(candidate));
            return;
        }
    }

    // Phosphorus-free calcium and magnesium fertilisers where the soil has plenty.
    void calcium_and_magnesium_choice() {
        const Json* ca = entry(name(钙肥));
        if (!ca || !ca->contains("养分")) stop(kStopTitle, in_.肥料形态 + "肥料数据库无钙肥数据。");
        Json ca_nutrients = (*ca)["养分"];
        const Json* mg = entry(name(镁肥));
        Json mg_nutrients = mg ? nutrients_of(*mg) : Json::object();
        if (!in_.人工选择 && need_P < supply_[Nutrient::P]) {
            if (text_contains(joined_keys(ca_nutrients), "P"))
                replace_from_choices(
                    钙肥, [](const Json& n) { return !text_contains(joined_keys(n), "P"); });
            if (text_contains(joined_keys(mg_nutrients), "P"))
                replace_from_choices(镁肥, [](const Json& n) {
                    std::string keys = joined_keys(n);
                    return !text_contains(keys, "P") && !text_contains(keys, "Ca");
                });
        }
        钙含量 = contents_of(text(钙肥));
    }

    // Calcium, and urea phosphate on alkaline soil.
    void calcium_and_agent() {
        if (!name(钙肥).empty() && supply_[Nutrient::Ca] < need(Nutrient::Ca))
            Ca肥 = amount_rule(need(Nutrient::Ca) - supply_[Nutrient::Ca], k_.钙肥利用率,
                               钙含量[Nutrient::Ca], name(钙肥), "Ca", "钙肥利用率");
        agent_ = 添加磷酸脲(in_.soil.pH, catalogue_);
        if (!agent_)
            stop(kStopTitle, in_.肥料形态 + "肥料数据库无磷酸脲数据，无法计算盐碱地（pH " +
                                 number_text(in_.soil.pH) + "）所需降碱剂的用量。");
    }

    // What nitrogen, phosphorus and potassium the fertilisers still have to supply.
    void net_nitrogen_phosphorus_potassium() {
        need_N = need_N - supply_[Nutrient::N] - agent_->氮 -
                 carried(Ca肥, 钙含量[Nutrient::N], k_.氮肥利用率);
        need_P = need_P - supply_[Nutrient::P] - carried(Ca肥, 钙含量[Nutrient::P], k_.磷肥利用率) -
                 agent_->磷;
        need_K = need_K - supply_[Nutrient::K] - carried(Ca肥, 钙含量[Nutrient::K], k_.钾肥利用率);
        need_N = std::max(need_N, 0.0);
        need_P = std::max(need_P, 0.0);
        need_K = std::max(need_K, 0.0);
    }

    // The quick kind: one compound in the N, P and K slots, 70 % of its largest amount.
    void compound() {
        std::string content = catalogue_text(kCompound);
        for (Slot s : {氮肥, 磷肥, 钾肥}) put(s, kCompound, content);
        ContentVector c = contents_of(content);
        double for_N =
            amount_rule(need_N, k_.氮肥利用率, c[Nutrient::N], kCompound, "N", "氮肥利用率");
        double for_P =
            amount_rule(need_P, k_.磷肥利用率, c[Nutrient::P], kCompound, "P₂O₅", "磷肥利用率");
        double for_K =
            amount_rule(need_K, k_.钾肥利用率, c[Nutrient::K], kCompound, "K₂O", "钾肥利用率");
        P肥 = for_P;
        K肥 = for_K;
        N肥 = 0.7 * std::max({for_N, for_P, for_K});
        氮含量 = c;
        Mg_N = carried(N肥, c[Nutrient::Mg], 0.5);
    }

    // The precise kind: one fertiliser per nutrient as chosen; a compound gives way to a
    // simple fertiliser when the soil covers one of the three needs.
    void single_fertilisers() {
        if (!in_.人工选择 && (need_N == 0 || need_P == 0 || need_K == 0))
            for (Slot s : {氮肥, 磷肥, 钾肥}) {
                if (f_content(text(s), in_.肥料形态).size() <= 2) continue;
                replace_from_choices(s, [](const Json& n) { return n.size() < 3; });
            }
        氮含量 = contents_of(text(氮肥));
        磷含量 = contents_of(text(磷肥));
        钾含量 = contents_of(text(钾肥));

        N肥 =
            amount_rule(need_N, k_.氮肥利用率, 氮含量[Nutrient::N], name(氮肥), "N", "氮肥利用率");
        N肥 = std::max(N肥, 0.0);
        P肥 = amount_rule(need_P - carried(N肥, 氮含量[Nutrient::P], k_.磷肥利用率), k_.磷肥利用率,
                          磷含量[Nutrient::P], name(磷肥), "P₂O₅", "磷肥利用率");
        P肥 = std::max(P肥, 0.0);
        K肥 = amount_rule(need_K - carried(N肥, 氮含量[Nutrient::K], k_.钾肥利用率) -
                              carried(P肥, 磷含量[Nutrient::K], k_.钾肥利用率),
                          k_.钾肥利用率, 钾含量[Nutrient::K], name(钾肥), "K₂O", "钾肥利用率");
        K肥 = std::max(K肥, 0.0);
        N肥 = round_to(N肥, 3);
        P肥 = round_to(P肥, 3);
        K肥 = round_to(K肥, 3);

        // A fertiliser chosen for more than one nutrient gets one amount.
        auto fold = [](double& into, double& from) {
            into = from + into;
            from = 0;
        };
        if (name(氮肥) == name(钙肥)) fold(Ca肥, N肥);
        if (name(磷肥) == name(钙肥)) fold(Ca肥, P肥);
        if (name(钾肥) == name(钙肥)) fold(Ca肥, K肥);
        if (name(磷肥) == name(氮肥)) fold(N肥, P肥);
        if (name(钾肥) == name(磷肥)) fold(P肥, K肥);
        if (name(钾肥) == name(氮肥)) fold(N肥, K肥);

        Mg_N = carried(N肥, 氮含量[Nutrient::Mg], k_.钙肥利用率);
        Mg_P = carried(P肥, 磷含量[Nutrient::Mg], k_.钙肥利用率);
        Mg_K = carried(K肥, 钾含量[Nutrient::Mg], k_.钙肥利用率);
    }

    void magnesium() {
        镁含量 = contents_of(text(镁肥));
        need_Mg = need_Mg - supply_[Nutrient::Mg] -
                  carried(Ca肥, 钙含量[Nutrient::Mg], k_.钙肥利用率) - Mg_N - Mg_P - Mg_K;
        need_Mg = std::max(need_Mg, 0.0);
        Mg肥 = amount_rule(need_Mg, k_.钙肥利用率, 镁含量[Nutrient::Mg], name(镁肥), "Mg",
                           "钙肥利用率");

        // A magnesium fertiliser chosen for another nutrient is planned as one amount with it;
        // in the quick kind the compound stands in the nitrogen slot.
        double* into = nullptr;
        if (name(镁肥) == name(钙肥))
            into = &Ca肥;
        else if (quick_ &&
                 (name(镁肥) == name(磷肥) || name(镁肥) == name(氮肥) || name(镁肥) == name(钾肥)))
            into = &N肥;
        else if (name(镁肥) == name(磷肥))
            into = &P肥;
        else if (name(镁肥) == name(氮肥))
            into = &N肥;
        else if (name(镁肥) == name(钾肥))
            into = &K肥;
        if (into) {
            *into += Mg肥;
            Mg肥 = 0;
        }
    }

    // What is left of a need after the soil and the calcium, nitrogen, phosphorus, potassium and
    // magnesium fertilisers; the quick kind's compound stands in the nitrogen slot alone.
    double net_of(Nutrient n) const {
        double net = need(n) - supply_[n] - carried(Ca肥, 钙含量[n], k_.钙肥利用率) -
                     carried(N肥, 氮含量[n], k_.氮肥利用率);
        if (!quick_)
            net = net - carried(P肥, 磷含量[n], k_.磷肥利用率) -
                  carried(K肥, 钾含量[n], k_.钾肥利用率);
        return net - carried(Mg肥, 镁含量[n], k_.钙肥利用率);
    }

    // Sulphur and the trace elements, each at a use efficiency of 0.5.
    void sulphur_and_trace_elements() {
        struct Element {
            RowNutrient row;
            Nutrient nutrient;
            const char* key;
        };
        const Element elements[] = {
            {RowNutrient::S, Nutrient::S, "S"},    {RowNutrient::B, Nutrient::B, "B"},
            {RowNutrient::Mo, Nutrient::Mo, "Mo"}, {RowNutrient::Fe, Nutrient::Fe, "Fe"},
            {RowNutrient::Zn, Nutrient::Zn, "Zn"}, {RowNutrient::Mn, Nutrient::Mn, "Mn"},
            {RowNutrient::Cu, Nutrient::Cu, "Cu"}};
        for (const auto& e : elements) {
            const Slot slot = panel_index(e.nutrient);
            double content = content_under(f_content(text(slot), in_.肥料形态), e.key);
            double net = std::max(net_of(e.nutrient), 0.0);
            if (e.nutrient == Nutrient::B) 缺硼 = net > 0;
            if (e.nutrient == Nutrient::Fe) 缺铁 = net > 0;
            traces_.push_back({e.row, slot, amount_rule(net, 0.5, content, name(slot), e.key)});
        }
    }

    // Cobalt for the legumes, silicon for every other crop.
    void 特种肥料_row() {
        Json map = f_content(text(特种肥料), in_.肥料形态);
        if (is_legume(in_.作物)) {
            if (!map.contains("Co")) return;
            double net = net_of(Nutrient::Co);
            if (net > 0)
                traces_.push_back(
                    {RowNutrient::Co, 特种肥料,
                     amount_rule(net, 0.5, content_under(map, "Co"), name(特种肥料), "Co")});
        } else {
            double content = content_under(map, "SiO₂");
            double net = net_of(Nutrient::Si);
            if (net > 0)
                traces_.push_back({RowNutrient::Si, 特种肥料,
                                   amount_rule(net, 0.5, content, name(特种肥料), "SiO₂")});
        }
    }

    void add_row(const char* label, RowNutrient nutrient, const std::string& fertiliser,
                 const std::string& content, double amount) {
        // Every row's per-hole and per-metre figures follow the plot's own spacing.
        std::string cell = 需肥量(fertiliser, content, amount, in_.肥料形态, planting_.公顷穴数,
                                  planting_.行距);
        if (cell.empty()) return;
        plan_.rows.push_back({label, nutrient, fertiliser, f_content(content, in_.肥料形态), amount,
                              solid_ ? AmountUnit::kg : AmountUnit::L, cell});
    }

    void rows() {
        std::string organic = 有机肥用量(in_.有机质);
        if (!organic.empty()) {
            double tonnes = !in_.有机质 || *in_.有机质 > 20 ? 15 : *in_.有机质 > 10 ? 30 : 45;
            plan_.rows.push_back({"有机肥", RowNutrient::氮磷钾, "有机肥", Json::object(),
                                  tonnes * 1000, AmountUnit::kg, organic});
        }
        if (quick_)
            add_row("复合肥", RowNutrient::氮磷钾, kCompound, text(氮肥), N肥);
        else {
            add_row("氮肥", RowNutrient::N, name(氮肥), text(氮肥), N肥);
            add_row("磷肥", RowNutrient::P, name(磷肥), text(磷肥), P肥);
            add_row("钾肥", RowNutrient::K, name(钾肥), text(钾肥), K肥);
        }
        add_row("钙肥", RowNutrient::Ca, name(钙肥), text(钙肥), Ca肥);
        if (!agent_->text.empty())
            plan_.rows.push_back({"降碱剂", RowNutrient::降碱, "磷酸脲",
                                  f_content(agent_->养分, "固态肥"), agent_->每公顷用量,
                                  AmountUnit::kg, agent_->text});
        add_row("镁肥", RowNutrient::Mg, name(镁肥), text(镁肥), Mg肥);
        // Document order.
        const std::pair<RowNutrient, const char*> order[] = {
            {RowNutrient::S, "硫肥"},  {RowNutrient::B, "硼肥"},  {RowNutrient::Mo, "钼肥"},
            {RowNutrient::Fe, "铁肥"}, {RowNutrient::Zn, "锌肥"}, {RowNutrient::Cu, "铜肥"},
            {RowNutrient::Mn, "锰肥"}, {RowNutrient::Co, "钴肥"}, {RowNutrient::Si, "硅肥"}};
        for (const auto& [n, label] : order)
            for (const Trace& t : traces_)
                if (t.nutrient == n)
                    add_row(label, n, name(t.slot), text(t.slot), t.amount);
        plan_.注意事项 = 注意事项_text(in_.作物, in_.soil.pH, 缺硼, 缺铁);
    }
};

}  // namespace

std::vector<Nutrient> soil_values_read(const FormulaInputs& inputs) {
    std::vector<Nutrient> out;
    for (const SoilValueInfo& v : crop_soil_values(inputs.作物)) {
        // Chloride, organic matter and pH are not planned from a value the plot must have.
        if (!v.nutrient || *v.nutrient == Nutrient::Cl) continue;
        if (*v.nutrient == Nutrient::Co &&
            !f_content(inputs.panel[特种肥料].养分, inputs.肥料形态).contains("Co"))
            continue;
        out.push_back(*v.nutrient);
    }
    return out;
}

FormulaPlan 计算施肥配方(const FormulaInputs& inputs, const Json& catalogue) {
    FormulaPlan plan;
    try {
        Planner(inputs, catalogue, plan).run();
    } catch (const Stopped& s) {
        plan.stop = s.stop;
        plan.rows.clear();
        plan.注意事项.clear();
    }
    return plan;
}

FormulaDocument formula_document(const FormulaInputs& inputs, const FormulaPlan& plan,
                                 const std::string& technique) {
    FormulaDocument doc;
    doc.data_list.push_back({"肥料类型", "肥料品种、有效成分及用量"});
    for (const PlanRow& row : plan.rows) doc.data_list.push_back({row.肥料类型, row.施用});
    doc.施肥方法 = technique;
    doc.地点 = inputs.soil.地点;
    doc.目标产量 = inputs.目标产量.value_or(0);
    doc.kind = inputs.kind;
    doc.注意事项 = plan.注意事项;
    doc.作物名称 = inputs.作物;
    doc.缺少化验值 = inputs.缺少化验值;
    const auto& panel = fertilizer_panel();
    for (const SlotChange& change : plan.slot_changes) {
        const std::string& was = inputs.panel[change.slot].肥料;
        if (change.肥料 != was)
            doc.替换.push_back(std::string(panel[change.slot].combo) + "：" +
                               (was.empty() ? "（无）" : was) + "→" + change.肥料);
    }
    return doc;
}

}  // namespace sendrilo
