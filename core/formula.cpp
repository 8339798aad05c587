#include "core/formula.h"

#include <algorithm>
#include <array>

#include "core/base_formulas.h"
#include "core/fertilizer_choice.h"
#include "core/fertilizer_content.h"
#include "core/fertilizer_panel.h"
#include "core/nutrient_text.h"
#include "core/record_display.h"
#include "core/soil_test.h"

namespace sendrilo {

namespace {

constexpr const char* kStopTitle = "施肥配方计算终止！";
constexpr const char* kCompound = "硫酸钾复合肥";

// A run that cannot go on: the warning to show.
struct Stop {
    std::string title;
    std::string text;
};

bool in_list(const std::string& crop, std::initializer_list<const char*> list) {
    for (const char* c : list)
        if (crop == c) return true;
    return false;
}

const Json& empty_object() {
    static const Json empty = Json::object();
    return empty;
}

struct Coefficients {
    double 土壤容重 = 0, 耕层厚度 = 0, 根瘤菌供氮比 = 0, 校正系数 = 0, 钙肥利用率 = 0,
           氮肥利用率 = 0, 磷肥利用率 = 0, 钾肥利用率 = 0;
};

// Soil supplies in kg per hectare.
struct Supplies {
    double N = 0, P = 0, K = 0, Ca = 0, Mg = 0, S = 0, B = 0, Fe = 0, Zn = 0, Mo = 0, Cu = 0,
           Mn = 0, Co = 0, Si = 0;
};

class FormulaRun {
  public:
    FormulaRun(WorkWindow& w, int button_index, const std::string& crop, const std::string& form)
        : w_(w),
          button_index_(button_index),
          作物(crop),
          肥料形态(form),
          solid_(is_solid_form(form)),
          content_type_(solid_ ? "百分比(%)" : "克/升") {}

    void run() {
        read_inputs();
        soil_supplies();
        calcium_and_magnesium_fertilisers();
        calcium_and_agent();
        net_nitrogen_phosphorus_potassium();
        if (button_index_ == 1)
            quick_compound();
        else
            precise_fertilisers();
        magnesium();
        sulphur_and_trace_elements();
        special_fertiliser();
        hand_over();
    }

  private:
    WorkWindow& w_;
    int button_index_;
    std::string 作物;
    std::string 肥料形态;
    bool solid_;
    std::string content_type_;  // the catalogue of the form

    double 目标产量 = 0;
    long long 公顷穴数 = 0;
    double pure_N = 0, pure_P = 0, pure_K = 0, pure_Ca = 0, pure_S = 0, pure_Mg = 0, pure_B = 0,
           pure_Fe = 0, pure_Zn = 0, pure_Mn = 0, pure_Cu = 0, pure_Mo = 0, pure_Cl = 0,
           pure_Co = 0, pure_Si = 0;
    SoilTest soil_;
    Coefficients k_;
    Supplies supply_;

    std::string 钙肥, 镁肥, 氮肥, 磷肥, 钾肥;
    std::string Ca_text, Mg_text, N_text, P_text, K_text;
    ContentVector 钙肥含量{}, 镁肥含量{}, 氮肥含量{}, 磷肥含量{}, 钾肥含量{};
    double Ca肥 = 0, N肥 = 0, P肥 = 0, K肥 = 0, Mg肥 = 0;
    double Mg_N = 0, Mg_P = 0, Mg_K = 0;
    double agent_N = 0, agent_P = 0;

    std::string 需磷酸脲, 需复合肥, 需氮肥, 需磷肥, 需钾肥, 需钙肥, 需镁肥;
    std::string 需硫肥, 需硼肥, 需钼肥, 需铁肥, 需锌肥, 需锰肥, 需铜肥, 需钴肥, 需硅肥;
    bool 缺硼 = false, 缺铁 = false;

    const Json& catalogue() const {
        const Json& bank = w_.state.data_bank_施肥;
        if (!bank.is_object()) return empty_object();
        auto section = bank.find("肥料养分");
        if (section == bank.end() || !section->is_object()) return empty_object();
        auto c = section->find(content_type_);
        if (c == section->end() || !c->is_object()) return empty_object();
        return *c;
    }
    // The catalogue entry of a fertiliser, or nothing.
    const Json* entry(const std::string& name) const {
        const Json& c = catalogue();
        auto it = c.find(name);
        if (it == c.end() || !it->is_object()) return nullptr;
        return &*it;
    }
    static const Json& nutrients_of(const Json& e) {
        auto it = e.find("养分");
        return it == e.end() ? empty_object() : *it;
    }

    ContentVector contents_of(const std::string& text) const {
        return 肥料养分含量(f_content(text, 肥料形态));
    }

    // The amount rule: fertiliser that supplies q kg per hectare of a nutrient with efficiency e
    // and content c. Without a divisor there is nothing to plan unless the need is positive.
    double amount_rule(double q, double e, double c, const std::string& fertiliser,
                       const char* nutrient, const char* efficiency = nullptr) const {
        double divisor = e * c;
        if (divisor == 0) {
            if (!(q > 0)) return 0;
            if (efficiency && e == 0)
                throw Stop{kStopTitle, 作物 + "“" + 肥料形态 + "”的计算系数“" + efficiency +
                                           "”为0，无法计算“" + fertiliser +
                                           "”的用量。请在设置中修改计算系数。"};
            if (fertiliser.empty())
                throw Stop{kStopTitle, std::string("没有选择提供") + nutrient +
                                           "的肥料，无法计算施肥配方。请在肥料栏中选择肥料。"};
            throw Stop{kStopTitle, "“" + fertiliser + "”的养分含量中没有" + nutrient +
                                       "，无法计算其用量。请改选含" + nutrient +
                                       "的肥料，或在其养分含量中填写" + nutrient +
                                       "含量后按回车保存。"};
        }
        return solid_ ? q / divisor : q * 1000 / divisor;
    }

    // The carry rule: what amount a of a fertiliser with content c brings along, efficiency e.
    // Liquid amounts are litres and contents grams per litre: the product is grams.
    double carried(double a, double c, double e) const {
        double x = a * c * e;
        return solid_ ? x : x / 1000;
    }

    // Step 1: inputs.
    void read_inputs() {
        WorkForm& f = w_.form;
        auto target = f.number("目标产量");
        if (!target) {
            f.focus("目标产量");
            throw Stop{"提醒", "请输入目标产量, 必须为不带单位的纯数字！"};
        }
        目标产量 = *target;

        std::string spacing = f.text("行穴距");
        auto holes = 单位面积穴数(spacing);
        if (!holes) {
            f.focus("行穴距");
            throw Stop{"提醒", "行穴距“" + spacing +
                                   "”无法算出每公顷穴数，请输入有效的行距和穴距（单位：米，"
                                   "都不能为0），例如0.4,0.12。"};
        }
        公顷穴数 = holes->公顷穴数;

        auto needs = 养分需要量(w_.state, 作物, 目标产量);
        auto need = [&](Need i) { return needs ? (*needs)[i].get<double>() : 0.0; };
        if (!needs || need(需N) == 0 || need(需P) == 0 || need(需K) == 0)
            throw Stop{"提醒", "缺少100㎏收获物所需要的氮磷钾数据，无法计算施肥配方！"};
        pure_N = need(需N);
        pure_P = need(需P);
        pure_K = need(需K);
        pure_Ca = need(需Ca);
        pure_S = need(需S);
        pure_Mg = need(需Mg);
        pure_B = need(需B);
        pure_Fe = need(需Fe);
        pure_Zn = need(需Zn);
        pure_Mn = need(需Mn);
        pure_Cu = need(需Cu);
        pure_Mo = need(需Mo);
        pure_Cl = need(需Cl);
        pure_Co = need(需Co);
        pure_Si = need(需Si);

        soil_ = 获取土壤化验值(w_);
        read_coefficients();

        std::string special = f.text("特种肥料");
        double share = 0;
        if (text_contains(special, "根瘤菌")) share = k_.根瘤菌供氮比;
        if (text_contains(special, "ARC")) share += 0.1;
        pure_N = pure_N * (1 - share);
    }

    void read_coefficients() {
        // The crop entry exists: its needs were read.
        const Json& crop = w_.state.data_bank_施肥.at("作物养分").at(作物);
        auto set = crop.find(肥料形态);
        if (set == crop.end() || !set->is_object())
            throw Stop{kStopTitle, 作物 + "缺少“" + 肥料形态 +
                                       "”的计算系数，无法计算施肥配方。请在设置中补充。"};
        auto key = [&](const char* name) {
            auto it = set->find(name);
            if (it == set->end() || !it->is_number())
                throw Stop{kStopTitle, 作物 + "“" + 肥料形态 + "”的计算系数缺少“" + name +
                                           "”或其值不是数字，无法计算施肥配方。请在设置中补充。"};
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
    }

    // Step 2: what the soil supplies, kg per hectare.
    void soil_supplies() {
        double M = 10 * (k_.耕层厚度 / 100) * k_.土壤容重;
        double f = k_.校正系数;
        supply_.N = 土壤供肥(soil_.氮, M, f);
        supply_.P = 土壤供肥(soil_.磷, M, f);
        supply_.K = 土壤供肥(soil_.钾, M, f);
        supply_.Ca = 土壤供肥(soil_.钙 * 200.4, M, 0.04);
        supply_.Mg = 土壤供肥(soil_.镁 * 124.5, M, f);
        supply_.S = 土壤供肥(soil_.硫, M, f);
        supply_.B = 土壤供肥(soil_.硼, M, f);
        supply_.Fe = 土壤供肥(soil_.铁, M, f);
        supply_.Zn = 土壤供肥(soil_.锌, M, f);
        supply_.Mo = 土壤供肥(soil_.钼, M, f);
        supply_.Cu = 土壤供肥(soil_.铜, M, f);
        supply_.Mn = 土壤供肥(soil_.锰, M, f);
        supply_.Co = 土壤供肥(soil_.钴, M, f);
        supply_.Si = 土壤供肥(soil_.硅, M, f);
    }

    // Walks a combo box's choice list for the first catalogue fertiliser whose nutrient map
    // passes `fits`, and puts it with its content text into the panel. Names the catalogue
    // lacks are skipped.
    template <class Fits>
    void replace_from_choices(const char* combo, const char* content, Fits fits) {
        for (const auto& name : w_.form.choices(combo)) {
            const Json* e = entry(name);
            if (!e || !fits(nutrients_of(*e))) continue;
            w_.form.set_text(combo, name);
            w_.form.set_text(content, 肥料养分_text_get(w_.state, name, content_type_));
            return;
        }
    }

    // Step 3: the calcium and magnesium fertilisers, phosphorus-free where the soil has plenty.
    void calcium_and_magnesium_fertilisers() {
        钙肥 = w_.form.text("钙肥");
        const Json* ca = entry(钙肥);
        if (!ca || !ca->contains("养分"))
            throw Stop{kStopTitle, 肥料形态 + "肥料数据库无钙肥数据。"};
        Json ca_nutrients = (*ca)["养分"];
        镁肥 = w_.form.text("镁肥");
        const Json* mg = entry(镁肥);
        Json mg_nutrients = mg ? nutrients_of(*mg) : Json::object();

        if (w_.state.肥料人工选择标记 == 0 && pure_P < supply_.P) {
            if (text_contains(joined_keys(ca_nutrients), "P")) {
                replace_from_choices("钙肥", "Ca_有效", [](const Json& n) {
                    return !text_contains(joined_keys(n), "P");
                });
                钙肥 = w_.form.text("钙肥");
            }
            if (text_contains(joined_keys(mg_nutrients), "P")) {
                replace_from_choices("镁肥", "Mg_有效", [](const Json& n) {
                    std::string keys = joined_keys(n);
                    return !text_contains(keys, "P") && !text_contains(keys, "Ca");
                });
                镁肥 = w_.form.text("镁肥");
            }
        }
        Ca_text = w_.form.text("Ca_有效");
        钙肥含量 = contents_of(Ca_text);
    }

    // Step 4: calcium, and urea phosphate on alkaline soil.
    void calcium_and_agent() {
        Ca肥 = 0;
        if (!钙肥.empty() && supply_.Ca < pure_Ca)
            Ca肥 = amount_rule(pure_Ca - supply_.Ca, k_.钙肥利用率, 钙肥含量[含Ca], 钙肥, "Ca",
                               "钙肥利用率");
        auto agent = 添加磷酸脲(soil_.pH, catalogue());
        if (!agent)
            throw Stop{kStopTitle, 肥料形态 + "肥料数据库无磷酸脲数据，无法计算盐碱地（pH " +
                                       number_text(soil_.pH) + "）所需降碱剂的用量。"};
        需磷酸脲 = agent->text;
        agent_P = agent->磷;
        agent_N = agent->氮;
    }

    // Step 5: what nitrogen, phosphorus and potassium the fertilisers still have to supply.
    void net_nitrogen_phosphorus_potassium() {
        pure_N = pure_N - supply_.N - agent_N - carried(Ca肥, 钙肥含量[含N], k_.氮肥利用率);
        pure_P = pure_P - supply_.P - carried(Ca肥, 钙肥含量[含P], k_.磷肥利用率) - agent_P;
        pure_K = pure_K - supply_.K - carried(Ca肥, 钙肥含量[含K], k_.钾肥利用率);
        if (pure_N < 0) pure_N = 0;
        if (pure_P < 0) pure_P = 0;
        if (pure_K < 0) pure_K = 0;
    }

    // Step 6, quick kind: one compound for nitrogen, phosphorus and potassium.
    void quick_compound() {
        std::string text = 肥料养分_text_get(w_.state, kCompound, content_type_);
        for (const auto& [combo, content] :
             {std::pair{"氮肥", "N_有效"}, {"磷肥", "P_有效"}, {"钾肥", "K_有效"}}) {
            w_.form.set_text(combo, kCompound);
            w_.form.set_text(content, text);
        }
        ContentVector c = contents_of(text);
        double for_N = amount_rule(pure_N, k_.氮肥利用率, c[含N], kCompound, "N", "氮肥利用率");
        double for_P = amount_rule(pure_P, k_.磷肥利用率, c[含P], kCompound, "P₂O₅", "磷肥利用率");
        double for_K = amount_rule(pure_K, k_.钾肥利用率, c[含K], kCompound, "K₂O", "钾肥利用率");
        P肥 = for_P;
        K肥 = for_K;
        N肥 = 0.7 * std::max({for_N, for_P, for_K});
        需复合肥 = 需肥量(kCompound, text, N肥, 肥料形态, 公顷穴数);
        氮肥 = w_.form.text("氮肥");
        磷肥 = w_.form.text("磷肥");
        钾肥 = w_.form.text("钾肥");
        N_text = P_text = K_text = text;
        氮肥含量 = c;
        Mg_N = carried(N肥, c[含Mg], 0.5);
    }

    // Step 6, precise kind: one fertiliser per nutrient as chosen.
    void precise_fertilisers() {
        struct Slot {
            const char* combo;
            const char* content;
        };
        const Slot slots[] = {{"氮肥", "N_有效"}, {"磷肥", "P_有效"}, {"钾肥", "K_有效"}};
        if (w_.state.肥料人工选择标记 == 0 && (pure_N == 0 || pure_P == 0 || pure_K == 0)) {
            for (const auto& s : slots) {
                if (f_content(w_.form.text(s.content), 肥料形态).size() <= 2) continue;
                replace_from_choices(s.combo, s.content,
                                     [](const Json& n) { return n.size() < 3; });
            }
        }
        N_text = w_.form.text("N_有效");
        P_text = w_.form.text("P_有效");
        K_text = w_.form.text("K_有效");
        氮肥含量 = contents_of(N_text);
        磷肥含量 = contents_of(P_text);
        钾肥含量 = contents_of(K_text);
        std::string n_name = w_.form.text("氮肥");
        std::string p_name = w_.form.text("磷肥");
        std::string k_name = w_.form.text("钾肥");

        N肥 = amount_rule(pure_N, k_.氮肥利用率, 氮肥含量[含N], n_name, "N", "氮肥利用率");
        if (N肥 < 0) N肥 = 0;
        P肥 = amount_rule(pure_P - carried(N肥, 氮肥含量[含P], k_.磷肥利用率), k_.磷肥利用率,
                          磷肥含量[含P], p_name, "P₂O₅", "磷肥利用率");
        if (P肥 < 0) P肥 = 0;
        K肥 = amount_rule(pure_K - carried(N肥, 氮肥含量[含K], k_.钾肥利用率) -
                              carried(P肥, 磷肥含量[含K], k_.钾肥利用率),
                          k_.钾肥利用率, 钾肥含量[含K], k_name, "K₂O", "钾肥利用率");
        if (K肥 < 0) K肥 = 0;
        N肥 = round_to(N肥, 3);
        P肥 = round_to(P肥, 3);
        K肥 = round_to(K肥, 3);
        氮肥 = n_name;
        磷肥 = p_name;
        钾肥 = k_name;

        // A fertiliser chosen for more than one nutrient gets one amount.
        auto fold = [](double& into, double& from) {
            into = from + into;
            from = 0;
        };
        if (氮肥 == 钙肥) fold(Ca肥, N肥);
        if (磷肥 == 钙肥) fold(Ca肥, P肥);
        if (钾肥 == 钙肥) fold(Ca肥, K肥);
        if (磷肥 == 氮肥) fold(N肥, P肥);
        if (钾肥 == 磷肥) fold(P肥, K肥);
        if (钾肥 == 氮肥) fold(N肥, K肥);

        Mg_N = carried(N肥, 氮肥含量[含Mg], k_.钙肥利用率);
        Mg_P = carried(P肥, 磷肥含量[含Mg], k_.钙肥利用率);
        Mg_K = carried(K肥, 钾肥含量[含Mg], k_.钙肥利用率);
        需氮肥 = 需肥量(氮肥, N_text, N肥, 肥料形态, 公顷穴数);
        需磷肥 = 需肥量(磷肥, P_text, P肥, 肥料形态, 公顷穴数);
        需钾肥 = 需肥量(钾肥, K_text, K肥, 肥料形态, 公顷穴数);
    }

    // Step 7: magnesium, and the calcium and magnesium rows.
    void magnesium() {
        Mg_text = w_.form.text("Mg_有效");
        镁肥含量 = contents_of(Mg_text);
        pure_Mg = pure_Mg - supply_.Mg - carried(Ca肥, 钙肥含量[含Mg], k_.钙肥利用率) - Mg_N -
                  Mg_P - Mg_K;
        if (pure_Mg < 0) pure_Mg = 0;
        Mg肥 = amount_rule(pure_Mg, k_.钙肥利用率, 镁肥含量[含Mg], 镁肥, "Mg", "钙肥利用率");
        fold_magnesium();
        需钙肥 = 需肥量(钙肥, Ca_text, Ca肥, 肥料形态, 公顷穴数);
        需镁肥 = 需肥量(镁肥, Mg_text, Mg肥, 肥料形态, 公顷穴数);
    }

    // The magnesium fertiliser chosen for another nutrient is planned as one amount with it.
    // Those rows were composed before, so the raised one is composed again to show the amount
    // actually planned. In the quick kind the compound stands in the nitrogen slot only.
    void fold_magnesium() {
        if (镁肥 == 钙肥) {
            Ca肥 += Mg肥;
            Mg肥 = 0;
            return;
        }
        bool quick = button_index_ == 1;
        if (镁肥 == 磷肥 || 镁肥 == 氮肥 || 镁肥 == 钾肥) {
            if (quick) {
                N肥 += Mg肥;
                Mg肥 = 0;
                需复合肥 = 需肥量(kCompound, N_text, N肥, 肥料形态, 公顷穴数);
            } else if (镁肥 == 磷肥) {
                P肥 += Mg肥;
                Mg肥 = 0;
                需磷肥 = 需肥量(磷肥, P_text, P肥, 肥料形态, 公顷穴数);
            } else if (镁肥 == 氮肥) {
                N肥 += Mg肥;
                Mg肥 = 0;
                需氮肥 = 需肥量(氮肥, N_text, N肥, 肥料形态, 公顷穴数);
            } else {
                K肥 += Mg肥;
                Mg肥 = 0;
                需钾肥 = 需肥量(钾肥, K_text, K肥, 肥料形态, 公顷穴数);
            }
        }
    }

    // What is left of a need after the soil and the calcium, nitrogen, phosphorus, potassium and
    // magnesium fertilisers; the quick kind's compound stands in the nitrogen slot alone.
    double net_of(double need, double soil, Content slot) const {
        double net = need - soil - carried(Ca肥, 钙肥含量[slot], k_.钙肥利用率) -
                     carried(N肥, 氮肥含量[slot], k_.氮肥利用率);
        if (button_index_ != 1)
            net = net - carried(P肥, 磷肥含量[slot], k_.磷肥利用率) -
                  carried(K肥, 钾肥含量[slot], k_.钾肥利用率);
        return net - carried(Mg肥, 镁肥含量[slot], k_.钙肥利用率);
    }

    // Step 8: sulphur and the trace elements, each at a use efficiency of 0.5.
    void sulphur_and_trace_elements() {
        struct Trace {
            double need;
            double soil;
            const char* combo;
            const char* content;
            const char* key;
            Content slot;
            std::string* row;
        };
        Trace traces[] = {{pure_S, supply_.S, "硫肥", "S_有效", "S", 含S, &需硫肥},
                          {pure_B, supply_.B, "硼肥", "B_有效", "B", 含B, &需硼肥},
                          {pure_Mo, supply_.Mo, "钼肥", "Mo_有效", "Mo", 含Mo, &需钼肥},
                          {pure_Fe, supply_.Fe, "铁肥", "Fe_有效", "Fe", 含Fe, &需铁肥},
                          {pure_Zn, supply_.Zn, "锌肥", "Zn_有效", "Zn", 含Zn, &需锌肥},
                          {pure_Mn, supply_.Mn, "锰肥", "Mn_有效", "Mn", 含Mn, &需锰肥},
                          {pure_Cu, supply_.Cu, "铜肥", "Cu_有效", "Cu", 含Cu, &需铜肥}};
        for (auto& t : traces) {
            std::string text = w_.form.text(t.content);
            std::string name = w_.form.text(t.combo);
            double content = content_under(f_content(text, 肥料形态), t.key);
            double net = net_of(t.need, t.soil, t.slot);
            if (net < 0) net = 0;
            if (t.slot == 含B) 缺硼 = net > 0;
            if (t.slot == 含Fe) 缺铁 = net > 0;
            double amount = amount_rule(net, 0.5, content, name, t.key);
            *t.row = 需肥量(name, text, amount, 肥料形态);
        }
    }

    // Step 9: cobalt for the legumes, silicon for every other crop.
    void special_fertiliser() {
        std::string name = w_.form.text("特种肥料");
        std::string text = w_.form.text("特种肥料_有效");
        Json map = f_content(text, 肥料形态);
        if (in_list(作物, {"花生", "大豆"})) {
            if (!map.contains("Co")) return;
            double net = net_of(pure_Co, supply_.Co, 含Co);
            if (net > 0)
                需钴肥 =
                    需肥量(name, text, amount_rule(net, 0.5, content_under(map, "Co"), name, "Co"),
                           肥料形态);
        } else {
            double content = content_under(map, "SiO₂");
            double net = net_of(pure_Si, supply_.Si, 含Si);
            if (net > 0)
                需硅肥 = 需肥量(name, text, amount_rule(net, 0.5, content, name, "SiO₂"), 肥料形态);
        }
    }

    // Steps 10 to 13: organic manure, precautions, the table and the hand-over.
    void hand_over() {
        std::string organic = 有机肥用量(w_.form.number("有机质"));
        std::string notes = 注意事项_text(作物, soil_.pH, 缺硼, 缺铁);

        FormulaDocument doc;
        doc.data_list.push_back({"肥料类型", "肥料品种、有效成分及用量"});
        const std::pair<const char*, const std::string*> rows[] = {
            {"有机肥", &organic}, {"复合肥", &需复合肥}, {"氮肥", &需氮肥},     {"磷肥", &需磷肥},
            {"钾肥", &需钾肥},    {"钙肥", &需钙肥},     {"降碱剂", &需磷酸脲}, {"镁肥", &需镁肥},
            {"硫肥", &需硫肥},    {"硼肥", &需硼肥},     {"钼肥", &需钼肥},     {"铁肥", &需铁肥},
            {"锌肥", &需锌肥},    {"铜肥", &需铜肥},     {"锰肥", &需锰肥},     {"钴肥", &需钴肥},
            {"硅肥", &需硅肥}};
        for (const auto& [label, text] : rows)
            if (!text->empty()) doc.data_list.push_back({label, *text});

        doc.施肥方法 = 获取施肥技术(w_.state, 作物, w_.form.text("肥料形态"));
        w_.state.肥料人工选择标记 = 0;
        doc.地点 = soil_.地点;
        doc.目标产量 = 目标产量;
        doc.button_index = button_index_;
        doc.注意事项 = notes;
        doc.作物名称 = 作物;
        w_.documents.data_to_docx(doc);
    }
};

void formula_command(WorkWindow& w, int button_index) {
    if (w.threshold == 1) {
        show_record(w, w.state.current_record_index);
        w.threshold = 0;
    }
    施肥配方(w, button_index, w.state.current_crop, w.form.text("肥料形态"));
}

}  // namespace

void 施肥配方(WorkWindow& w, int button_index, const std::string& crop, const std::string& form) {
    try {
        FormulaRun(w, button_index, crop, form).run();
    } catch (const Stop& stop) {
        w.dialogs.warning(stop.title, stop.text);
    }
}

void 精准配方(WorkWindow& w) {
    formula_command(w, 0);
}

void 快捷配方(WorkWindow& w) {
    formula_command(w, 1);
}

std::string 有机肥用量(std::optional<double> organic_matter) {
    if (!organic_matter) return "15吨/公顷（1000㎏/亩）";
    double v = *organic_matter;
    if (v <= 10) return "45吨/公顷（3000㎏/亩）";
    if (v <= 20) return "30吨/公顷（2000㎏/亩）";
    if (v <= 30) return "15吨/公顷（1000㎏/亩）";
    return "";
}

std::string 注意事项_text(const std::string& crop, double pH, bool 缺硼, bool 缺铁) {
    std::string out =
        "该文档推荐的施肥用量为条施在播种沟的用量，如果播种前撒施在垄面再浅旋耕的话，用量增加2～"
        "3倍才能达到预期效果。\n";
    if (in_list(crop, {"烟草", "马铃薯", "西瓜", "葡萄", "柑橘", "甜菜", "苹果", "茶叶",
                       "辣椒", "莴笋",   "白菜", "草莓", "苋菜", "大麦", "小麦", "玉米",
                       "大豆", "豌豆",   "蚕豆", "油菜", "花生", "萝卜", "番茄", "黄瓜"}))
        out += crop + "对氯敏感，如果土壤不缺氯，不宜使用含氯肥料。\n";
    else if (in_list(crop, {"水稻", "高粱", "谷子", "棉花", "麻类", "菠菜"}))
        out += crop + "对氯不敏感，可以施用含氯肥料。\n";
    if (pH > 8.5) {
        out += "\n";
        for (const char* line :
             {"该地块属于盐碱地，特别需要避免或减轻盐害，除了施用磷酸脲降盐外，还可以采取如下措施"
              "：",
              "1、土壤监测：定期检测土壤pH值和含盐量（目标pH≤8.5，含盐量＜0.3%）。",
              "2、抗逆调节：苗期喷施5%氨基寡糖素1000倍液或芸苔素内酯，增强抗盐碱能力。",
              "3、忌氯肥：避免使用含氯化肥，加重盐害。",
              "4、采用滴灌或喷灌，避免大水漫灌导致盐分上移。",
              "5、苗期控水促根下扎，开花下针期和结荚期保持土壤湿润（田间持水量60-70%）。",
              "6、增施有机肥：每亩施用腐熟农家肥3-5吨或商品有机肥500-800公斤，改善土壤团粒结构，"
              "降低盐分。",
              "7、播种后覆盖地膜或秸秆（厚度5-10厘米），减少水分蒸发，抑制盐分上移。"}) {
            out += line;
            out += "\n";
        }
        out += "\n        ";
    }
    if (缺硼) {
        if (in_list(crop, {"油菜", "甜菜", "向日葵", "苹果", "甘蓝", "萝卜", "棉花", "烟草", "番茄",
                           "花生", "莴苣"}))
            out += crop + "是需硼比较多的作物，该地缺硼，施用硼肥能增产。\n";
        else if (in_list(crop, {"水稻", "小麦", "玉米", "大豆", "马铃薯"}))
            out += crop + "是需硼比较少的作物，虽然该地缺硼，可根据需要施硼肥。\n";
    }
    if (缺铁 &&
        in_list(crop, {"苹果", "香蕉", "柑橘", "豆类", "棉花", "葡萄", "花生", "马铃薯", "高粱"}))
        out += crop + "是需铁比较多的作物，该地缺铁，施用铁肥能增产。\n";
    return out;
}

std::string 获取施肥技术(AppState& state, const std::string& crop, const std::string& form) {
    const std::string fallback = "请按常规高产栽培技术施肥。";
    Json& bank = state.data_bank_施肥;
    if (!bank.is_object()) return fallback;
    if (!bank.contains("施肥技术")) bank["施肥技术"] = Json::object();
    Json& section = bank["施肥技术"];
    if (!section.is_object()) return fallback;
    if (!section.contains(crop)) section[crop] = Json::object();
    Json& texts = section[crop];
    // A crop stored in another shape keeps its value; the editor converts it.
    if (!texts.is_object()) return fallback;
    if (!texts.contains(form)) texts[form] = fallback;
    const Json& text = texts[form];
    return text.is_string() ? text.get<std::string>() : value_text(text);
}

void 施肥技术(WorkWindow& w) {
    show_fertilizer(w, 获取施肥技术(w.state, "花生", w.form.text("肥料形态")));
}

}  // namespace sendrilo
