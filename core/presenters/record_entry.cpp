#include "core/presenters/record_entry.h"

#include <string>

#include "core/formula/formula_request.h"
#include "core/model/number_text.h"
#include "core/model/soil_value_text.h"
#include "core/presenters/critical_values.h"
#include "core/presenters/fertilizer_choice.h"
#include "core/presenters/location_filter.h"
#include "core/presenters/navigation.h"
#include "core/presenters/record_display.h"

namespace sendrilo {

namespace {

const SoilValueInfo* find_soil(const std::vector<SoilValueInfo>& fields, std::string_view name) {
    for (const auto& f : fields)
        if (name == f.field) return &f;
    return nullptr;
}

double soil_value(const WorkWindow& w, std::string_view field) {
    return w.form.number(field).value_or(0.0);
}

// What a soil field's text stores in the record: an empty field 0 (shown empty), a number, a
// detection limit's text; nothing while the text is not yet a value (it is refused on leaving).
std::optional<Json> field_value(const WorkWindow& w, const SoilValueInfo& f) {
    const std::string typed = w.form.text(f.field);
    if (trim_blanks(typed).empty()) return Json(0.0);
    return typed_soil_value(typed, f).stored;
}

bool has_current_record(AppState& state) {
    const RecordTable* records = soil_records(state);
    return records && state.current_record_index >= 0 &&
           state.current_record_index < static_cast<long long>(records->size());
}


bool differs(const Json& before, const std::string& text) {
    return !before.is_string() || before.get_ref<const std::string&>() != text;
}

void soil_out(WorkWindow& w, const SoilValueInfo& f) {
    const std::string_view name = f.field;
    if (w.threshold) {
        save_critical_value(w.state, f.critical_key, soil_value(w, f.field));
        return;
    }
    const std::optional<Json> v = field_value(w, f);
    if (!v) return;
    if (w.value_in != *v || w.stored_since_focus.count(name)) {
        save_soil_data_input(w, f.record_key, *v);
        w.stored_since_focus.emplace(name);
    }
    if (!has_current_record(w.state) || name == "pH") return;
    const bool low = SoilValue::of_json(*v).below(critical_value(w.state, f.critical_key), false);
    w.form.set_colour(name, low ? "red" : "black");
}

void location_out(WorkWindow& w, const std::string& level) {
    const std::string text = w.form.text(level);
    if (differs(w.value_in, text) || w.stored_since_focus.count(level)) {
        save_soil_data_input(w, level, text);
        w.stored_since_focus.insert(level);
    }
}

// Return moves on, as in every other field: what was typed is the current record's already
// (its key releases stored it). A new plot is made by "新增", never by a Return.
void location_return(WorkWindow& w, int k) {
    const auto& levels = location_levels();
    w.form.focus(k + 1 < static_cast<int>(levels.size()) ? levels[k + 1] : std::string("目标产量"));
}

}  // namespace

TypedSoilValue typed_soil_value(std::string_view typed, const SoilValueInfo& value) {
    const std::string_view text = trim_blanks(typed);
    if (text.empty()) return {Json(""), ""};
    // A 0 is the empty field's number (organic matter and pH show it): no result, not a typo.
    if (auto zero = read_number(text); zero && *zero == 0) return {Json(0.0), ""};
    SoilTextContext context;
    context.decimal_comma = uses_decimal_comma({text});
    const SoilText t = classify_soil_text(text, value, context);
    switch (t.kind) {
        case SoilTextKind::Number:
            return {Json(t.number), ""};
        case SoilTextKind::DetectionLimit:
            return {Json(std::string(text)), ""};
        case SoilTextKind::Missing:
        case SoilTextKind::Questionable:
            break;
    }
    std::string why = t.why.empty() ? std::string("不是数值") : t.why;
    return {std::nullopt, std::string(value.label) + "“" + std::string(text) + "”未保存：" + why +
                              "。请输入数值（合理范围 " + plausible_range_text(value) +
                              "）或检出限（如 <0.1、未检出）。"};
}

bool field_left(WorkWindow& w, std::string_view field) {
    if (w.threshold || !has_current_record(w.state)) return true;
    const auto fields = crop_soil_values(w.state.current_crop);
    const SoilValueInfo* f = find_soil(fields, field);
    if (!f || trim_blanks(w.form.text(f->field)).empty()) return true;
    const TypedSoilValue typed = typed_soil_value(w.form.text(f->field), *f);
    if (typed.stored) return true;
    // What the key releases stored of the way there (the "1" of "1e5") goes back to what the
    // field held when entered; the field shows it before the message, which may take the focus.
    const RecordTable* records = soil_records(w.state);
    const Json held = (*records)[static_cast<std::size_t>(w.state.current_record_index)];
    if (!held.is_object() || !held.contains(f->record_key) || held[f->record_key] != w.value_in)
        save_soil_data_input(w, f->record_key, w.value_in);
    w.form.set_text(f->field, SoilValue::of_json(w.value_in).shown(f->zero_is_empty));
    w.stored_since_focus.erase(std::string(f->field));
    w.dialogs.warning("提醒", typed.refused);
    return false;
}

std::string next_field(const std::string& crop, std::string_view field) {
    const auto fields = crop_soil_values(crop);
    for (std::size_t i = 0; i + 1 < fields.size(); ++i)
        if (field == fields[i].field) return fields[i + 1].field;
    const auto k = location_level(field);
    if (!k) return {};
    const auto& levels = location_levels();
    return *k + 1 < levels.size() ? levels[*k + 1] : std::string("目标产量");
}

void field_in(WorkWindow& w, std::string_view field) {
    const auto fields = crop_soil_values(w.state.current_crop);
    const SoilValueInfo* f = find_soil(fields, field);
    if (location_level(field))
        w.value_in = w.form.text(field);
    else if (f && !w.threshold)
        w.value_in = field_value(w, *f).value_or(Json(0.0));
    else
        w.value_in = soil_value(w, field);
    w.stored_since_focus.erase(std::string(field));
}

void field_out(WorkWindow& w, std::string_view field) {
    const auto fields = crop_soil_values(w.state.current_crop);
    if (const SoilValueInfo* f = find_soil(fields, field)) {
        soil_out(w, *f);
        return;
    }
    if (location_level(field)) location_out(w, std::string(field));
}

void tab_field(WorkWindow& w, std::string_view field) {
    if (field == "pH") {
        if (field_left(w, field)) change_pH(w);
        return;
    }
    if (const auto k = location_level(field)) {
        location_return(w, static_cast<int>(*k));
        return;
    }
    if (!field_left(w, field)) return;
    auto next = next_field(w.state.current_crop, field);
    if (!next.empty()) w.form.focus(next);
}

void change_pH(WorkWindow& w) {
    肥料选择(w, w.form.text("肥料形态"), w.form.text("养分含量"),
             w.form.number("pH").value_or(kChoicePHWithoutReading));
}

}  // namespace sendrilo
