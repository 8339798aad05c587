#include "core/presenters/record_entry.h"

#include <string>

#include "core/formula/formula_request.h"
#include "core/model/number_text.h"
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

bool has_current_record(AppState& state) {
    const RecordTable* records = soil_records(state);
    return records && state.current_record_index >= 0 &&
           state.current_record_index < static_cast<long long>(records->size());
}

bool differs(const Json& before, double v) {
    return !before.is_number() || before.get<double>() != v;
}

bool differs(const Json& before, const std::string& text) {
    return !before.is_string() || before.get_ref<const std::string&>() != text;
}

void soil_out(WorkWindow& w, const SoilValueInfo& f) {
    const double v = soil_value(w, f.field);
    const std::string_view name = f.field;
    if (w.threshold) {
        保存临界值(w.state, f.critical_key, v);
        return;
    }
    if (differs(w.value_in, v) || w.stored_since_focus.count(name)) {
        save_soil_data_input(w, f.record_key, v);
        w.stored_since_focus.emplace(name);
    }
    if (!has_current_record(w.state) || name == "pH") return;
    const bool marked = deficient(v, 获取临界养分值(w.state, f.critical_key), CriticalUse::Typing);
    w.form.set_colour(name, marked ? "red" : "black");
}

void location_out(WorkWindow& w, const std::string& level) {
    const std::string text = w.form.text(level);
    if (differs(w.value_in, text) || w.stored_since_focus.count(level)) {
        save_soil_data_input(w, level, text);
        w.stored_since_focus.insert(level);
    }
}

void location_return(WorkWindow& w, int k) {
    const auto& levels = location_levels();
    const std::string& level = levels[k];
    const std::string text = w.form.text(level);
    auto list = w.form.choices(level);
    if (list.empty()) list.push_back("");
    for (const auto& entry : list) {
        if (entry == text) {
            const std::string next =
                k + 1 < static_cast<int>(levels.size()) ? levels[k + 1] : std::string("目标产量");
            w.form.focus(next);
            return;
        }
    }
    if (!has_current_record(w.state)) return;
    // A location no record has yet: the key releases stored it into the current record, which
    // keeps its old location; the typed one goes to a new record.
    w.state.bank.set_record_value(w.state.current_record_index, level, w.value_in);
    for (std::size_t l = k + 1; l < levels.size(); ++l) w.form.set_text(levels[l], "");
    add_newrecord(w, NewRecord::AtFormLocation);
}

}  // namespace

std::optional<Json> soil_cell_value(std::string_view typed) {
    const std::string_view text = trim_blanks(typed);
    if (text.empty()) return Json("");
    if (auto number = read_table_number(text)) return Json(*number);
    if (text == "未检出") return Json(std::string(text));
    for (std::string_view sign : {"<", "＜", "≤", "<="}) {
        if (text.substr(0, sign.size()) != sign) continue;
        const auto limit = read_table_number(text.substr(sign.size()));
        if (limit && *limit >= 0) return Json(std::string(text));
    }
    return std::nullopt;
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
    if (location_level(field))
        w.value_in = w.form.text(field);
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
        change_pH(w);
        return;
    }
    if (const auto k = location_level(field)) {
        location_return(w, static_cast<int>(*k));
        return;
    }
    auto next = next_field(w.state.current_crop, field);
    if (!next.empty()) w.form.focus(next);
}

void change_pH(WorkWindow& w) {
    肥料选择(w, w.form.text("肥料形态"), w.form.text("养分含量"),
             w.form.number("pH").value_or(kChoicePHWithoutReading));
}

}  // namespace sendrilo
