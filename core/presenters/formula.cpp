#include "core/presenters/formula.h"

#include "core/formula/base_formulas.h"
#include "core/formula/blends.h"
#include "core/formula/cheapest_formula.h"
#include "core/formula/fertilizer_cost.h"
#include "core/formula/formula_plan.h"
#include "core/model/nutrient_text.h"
#include "core/presenters/critical_values.h"
#include "core/presenters/fertilizer_panel.h"
#include "core/presenters/record_display.h"

namespace sendrilo {

namespace {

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

FertilizerChoice form_choice(const WorkWindow& w) {
    FertilizerChoice c;
    const auto& panel = fertilizer_panel();
    for (std::size_t i = 0; i < panel.size(); ++i)
        c.panel[i] = {w.form.text(panel[i].combo), w.form.text(panel[i].content),
                      w.form.choices(panel[i].combo)};
    c.特种肥料 = w.special_fertilizers;
    return c;
}

void show_choice(WorkWindow& w, const FertilizerChoice& choice) {
    const auto& panel = fertilizer_panel();
    // A combo box may touch its text when its list is replaced: lists first, then texts.
    for (std::size_t i = 0; i < panel.size(); ++i)
        if (panel[i].list) w.form.set_choices(panel[i].combo, choice.panel[i].choices);
    for (std::size_t i = 0; i < panel.size(); ++i) {
        w.form.set_text(panel[i].combo, choice.panel[i].肥料);
        w.form.set_text(panel[i].content, choice.panel[i].养分);
    }
    w.special_fertilizers = choice.特种肥料;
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

void 施肥配方(WorkWindow& w, FormulaKind kind, const std::string& crop, const std::string& form,
              const CheapestFormula* cheapest) {
    const SoilRecord record = form_record(w.form);
    const FormulaRequest request = form_request(w, kind, crop, form);
    const FormulaInputs inputs = formula_inputs(record, request, w.state.bank.content());
    FormulaPlan plan =
        计算施肥配方(inputs, catalogue_or_empty(w.state.bank.content(), content_type_of(form)));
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
    // Stored for the technique editor, as the "施肥方法" button does.
    w.state.bank.fill_technique(inputs.作物, inputs.肥料形态, kDefaultTechnique);
    FormulaDocument document = formula_result_document(w.state.bank.content(), inputs, plan);
    document.配方肥方案 = blend_scheme_for(w.state.bank.content(), record, request);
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

std::string technique_for(AppState& state, const std::string& crop, const std::string& form) {
    state.bank.fill_technique(crop, form, kDefaultTechnique);
    return technique_text(state.bank.content(), crop, form);
}

void 施肥技术(WorkWindow& w) {
    show_fertilizer(w, technique_for(w.state, "花生", w.form.text("肥料形态")));
}

}  // namespace sendrilo
