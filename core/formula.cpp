#include "core/formula.h"

#include "core/base_formulas.h"
#include "core/cheapest_formula.h"
#include "core/fertilizer_panel.h"
#include "core/formula_plan.h"
#include "core/nutrient_text.h"
#include "core/record_display.h"
#include "core/critical_values.h"
#include "core/fertilizer_cost.h"

namespace sendrilo {

namespace {

bool in_list(const std::string& crop, std::initializer_list<const char*> list) {
    for (const char* c : list)
        if (crop == c) return true;
    return false;
}


// Whether a formula may count the soil values it misses as 0: the window asks ("否" first),
// a batch follows its leave and names them when it has none.
bool missing_values_allowed(WorkWindow& w, const FormulaInputs& inputs) {
    if (inputs.缺少化验值.empty() || w.missing_soil_values == MissingSoilValues::CountAsZero)
        return true;
    const std::string names = name_list(inputs.缺少化验值);
    if (w.missing_soil_values == MissingSoilValues::Stop) {
        w.dialogs.warning("提醒", "缺少化验值：" + names);
        return false;
    }
    if (w.dialogs.ask_yes_no("缺少化验值", "该地块缺少化验值：" + names + "。按 0（极缺）计算？"))
        return true;
    w.form.focus(inputs.缺少化验值.front());
    return false;
}

void formula_command(WorkWindow& w, FormulaKind kind) {
    leave_threshold_view(w);
    施肥配方(w, kind, w.state.current_crop, w.form.text("肥料形态"));
}

const char* focus_field(StopFocus focus) {
    switch (focus) {
        case StopFocus::目标产量:
            return "目标产量";
        case StopFocus::行穴距:
            return "行穴距";
        case StopFocus::养分含量:
            return "养分含量";
        case StopFocus::none:
            break;
    }
    return "";
}

}  // namespace

void leave_threshold_view(WorkWindow& w) {
    if (!w.threshold) return;
    show_record(w, w.state.current_record_index);
    w.threshold = false;
}

SoilRecord form_record(const WorkForm& form) {
    SoilRecord r;
    const auto& levels = location_levels();
    for (std::size_t l = 0; l < r.地点.size(); ++l) r.地点[l] = form.text(levels[l]);
    for (const auto& v : soil_value_table())
        if (form.has_field(v.field)) r.value(v) = SoilValue::of_text(form.text(v.field));
    return r;
}

FertiliserChoice form_choice(const WorkWindow& w) {
    FertiliserChoice c;
    const auto& panel = fertilizer_panel();
    for (std::size_t i = 0; i < panel.size(); ++i)
        c.panel[i] = {w.form.text(panel[i].combo), w.form.text(panel[i].content),
                      w.form.choices(panel[i].combo)};
    c.特种肥料 = w.特种肥料_list;
    return c;
}

void show_choice(WorkWindow& w, const FertiliserChoice& choice) {
    const auto& panel = fertilizer_panel();
    // A combo box may touch its text when its list is replaced: lists first, then texts.
    for (std::size_t i = 0; i < panel.size(); ++i)
        if (panel[i].list) w.form.set_choices(panel[i].combo, choice.panel[i].choices);
    for (std::size_t i = 0; i < panel.size(); ++i) {
        w.form.set_text(panel[i].combo, choice.panel[i].肥料);
        w.form.set_text(panel[i].content, choice.panel[i].养分);
    }
    w.特种肥料_list = choice.特种肥料;
}

FormulaRequest form_request(const WorkWindow& w, FormulaKind kind, const std::string& crop,
                            const std::string& form) {
    FormulaRequest r;
    r.kind = kind;
    r.作物 = crop;
    r.肥料形态 = form;
    r.养分含量 = w.form.text("养分含量");
    r.目标产量 = w.form.number("目标产量");
    r.行穴距 = w.form.text("行穴距");
    r.choice = form_choice(w);
    r.人工选择 = w.人工选择;
    return r;
}

FormulaDocument formula_result_document(AppState& state, const FormulaInputs& inputs,
                                        const FormulaPlan& plan) {
    const std::string technique = 获取施肥技术(state, inputs.作物, inputs.肥料形态);
    FormulaDocument document = formula_document(inputs, plan, technique);
    document.用量 = formula_amounts(plan);
    document.成本 = formula_cost(state.bank, content_type_of(inputs.肥料形态), document.用量);
    return document;
}

void 施肥配方(WorkWindow& w, FormulaKind kind, const std::string& crop, const std::string& form,
              const CheapestFormula* cheapest) {
    const FormulaInputs inputs =
        formula_inputs(form_record(w.form), form_request(w, kind, crop, form), w.state.bank);
    FormulaPlan plan = 计算施肥配方(inputs, catalogue_or_empty(w.state.bank, content_type_of(form)));
    if (!plan.stop && !missing_values_allowed(w, inputs)) return;
    if (plan.pH_defaulted) w.form.set_number("pH", 6.0);
    for (const SlotChange& change : plan.slot_changes) {
        w.form.set_text(fertilizer_panel()[change.slot].combo, change.肥料);
        w.form.set_text(fertilizer_panel()[change.slot].content, change.养分);
    }
    if (plan.stop) {
        if (plan.stop->focus != StopFocus::none) w.form.focus(focus_field(plan.stop->focus));
        w.dialogs.warning(plan.stop->title, plan.stop->text);
        return;
    }
    w.人工选择 = false;
    FormulaDocument document = formula_result_document(w.state, inputs, plan);
    if (const RecordTable* records = w.state.bank.records();
        records && w.state.current_record_index >= 0 &&
        w.state.current_record_index < static_cast<long long>(records->size()))
        document.记录号 = w.state.current_record_index + 1;
    if (cheapest) document = cheapest_document(std::move(document), *cheapest);
    w.documents.data_to_docx(document);
}

void 精准配方(WorkWindow& w) {
    formula_command(w, FormulaKind::精准);
}

void 快捷配方(WorkWindow& w) {
    formula_command(w, FormulaKind::快捷);
}

std::string missing_values_note(const FormulaDocument& document) {
    if (document.缺少化验值.empty()) return "";
    return "注：以下化验值缺失，按 0 计算：" + name_list(document.缺少化验值);
}

std::string replacements_text(const FormulaDocument& document) {
    if (document.替换.empty()) return "";
    std::string out = "（已替换：";
    for (std::size_t i = 0; i < document.替换.size(); ++i)
        out += (i ? "；" : "") + document.替换[i];
    return out + "）";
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
    // A crop without a text for the form gets the fallback stored, for the editor to show.
    state.bank.fill_technique(crop, form, fallback);
    const Json* text = state.bank.technique(crop, form);
    if (!text) return fallback;
    return text->is_string() ? text->get<std::string>() : value_text(*text);
}

void 施肥技术(WorkWindow& w) {
    show_fertilizer(w, 获取施肥技术(w.state, "花生", w.form.text("肥料形态")));
}

}  // namespace sendrilo
