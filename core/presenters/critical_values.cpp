#include "core/presenters/critical_values.h"

#include <cmath>

#include "core/model/number_text.h"
#include "core/model/nutrient_text.h"
#include "core/model/setting_ranges.h"
#include "core/presenters/record_display.h"

namespace sendrilo {

double critical_value(const AppState& state, const std::string& key) {
    const Json* set = crop_thresholds(state);
    if (!set) return 0;
    auto it = set->find(key);
    if (it == set->end() || !it->is_number()) return 0;
    return it->get<double>();
}

void save_critical_value(AppState& state, const std::string& key, const Json& value) {
    // A critical value outside its range ("-" on the way to a number reads as 0) is not kept.
    if (value.is_number() && !in_setting_range(SettingKind::临界值, key, value.get<double>())) return;
    state.bank.set_threshold(state.current_crop, key, value);
}

void threshold_show(WorkWindow& w) {
    const Json* set = crop_thresholds(w.state);
    if (!set) return;
    w.threshold = true;
    for (const auto& level : location_levels()) w.form.set_text(level, "");
    w.form.set_text("pH", "");
    // A key the set lacks shows as an empty field rather than the record's value, so that
    // nothing typed there is mistaken for the plot's own value.
    auto shown = [&](const char* key) {
        auto it = set->find(key);
        return it == set->end() ? std::string() : value_text(*it);
    };
    for (const auto& f : crop_soil_values(w.state.current_crop)) {
        std::string field = f.field;
        if (field == "pH") {
            if (set->contains("pH")) w.form.set_text("pH", value_text((*set)["pH"]));
        } else {
            w.form.set_text(field, shown(f.critical_key));
        }
        w.form.set_colour(field, "red");
    }
    w.form.set_text("当前记录", "");
}

void show_critical_values(WorkWindow& w) {
    if (!w.threshold) {
        threshold_show(w);
        w.threshold = true;
    } else {
        show_record(w, w.state.current_record_index);
        w.threshold = false;
    }
}

}  // namespace sendrilo
