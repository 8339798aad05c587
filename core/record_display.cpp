#include "core/record_display.h"

#include "core/fertilizer_choice.h"
#include "core/nutrient_text.h"
#include "core/soil_test.h"

namespace sendrilo {

namespace {

const Json* soil_records(const AppState& state) {
    const Json& bank = state.data_bank_施肥;
    if (!bank.is_object()) return nullptr;
    auto it = bank.find("土壤养分");
    if (it == bank.end() || !it->is_array()) return nullptr;
    return &*it;
}

void default_fertilizers(WorkWindow& w) {
    auto pH = w.form.number("pH");
    肥料选择(w, w.form.text("肥料形态"), w.form.text("养分含量"), pH ? *pH : 6);
}

}  // namespace

void save_soil_data_input(WorkWindow& w, const std::string& key, const Json& value) {
    w.state.data_change = 1;
    Json& bank = w.state.data_bank_施肥;
    if (!bank.is_object()) return;
    auto it = bank.find("土壤养分");
    if (it == bank.end() || !it->is_array()) return;
    long long i = w.state.current_record_index;
    if (i < 0 || i >= static_cast<long long>(it->size())) return;
    Json& record = (*it)[static_cast<std::size_t>(i)];
    if (!record.is_object()) return;
    record[key] = value;
}

void fill_value(WorkWindow& w, const Json& record) {
    Json* thresholds = crop_thresholds(w.state);
    if (!thresholds) return;
    auto value_of = [&](const char* key) -> const Json* {
        if (!record.is_object()) return nullptr;
        auto it = record.find(key);
        return it == record.end() ? nullptr : &*it;
    };

    // A record read from a JSON text may lack a location, 有机质 or pH: show it empty.
    for (const auto& level : location_levels()) {
        const Json* v = value_of(level.c_str());
        w.form.set_text(level, v ? value_text(*v) : std::string());
    }

    for (const auto& f : soil_fields(w.state.current_crop)) {
        std::string field = f.field;
        if (field == "有机质" || field == "pH") {
            const Json* v = value_of(f.record_key);
            w.form.set_text(field, v ? value_text(*v) : std::string());
            continue;
        }
        const Json* v = value_of(f.record_key);
        if (!v) continue;  // the field keeps what it showed
        if (field == "有效氯") {
            // The chloride critical value lives under "氯离子"; drop its former names.
            for (const char* old : {"有效氯", "氯"}) {
                if (thresholds->contains(old)) {
                    thresholds->erase(old);
                    w.state.data_change = 1;
                }
            }
        }
        bool zero = v->is_number() && v->get<double>() == 0;
        w.form.set_text(field, zero ? std::string() : value_text(*v));
        auto critical = thresholds->find(f.critical_key);
        if (v->is_number() && critical != thresholds->end() && critical->is_number())
            w.form.set_colour(field, v->get<double>() <= critical->get<double>() ? "red" : "black");
    }
}

void show_record(WorkWindow& w, long long index) {
    const Json* records = soil_records(w.state);
    long long n = records ? static_cast<long long>(records->size()) : 0;
    if (w.threshold) {
        // The critical-value view painted these two red; the record display never colours them.
        w.form.set_colour("有机质", "black");
        w.form.set_colour("pH", "black");
    }
    w.threshold = false;
    if (n == 0) {
        // Nothing to show: the fields look as in a window opened on no records.
        for (const auto& level : location_levels()) w.form.set_text(level, "");
        for (const auto& f : soil_fields(w.state.current_crop)) {
            w.form.set_number(f.field, 0.0);
            w.form.set_colour(f.field, "black");
        }
        w.form.set_text("当前记录", "");
        w.form.focus("目标产量");
        return;
    }
    if (index < 0 || index >= n) index = 0;
    // Callers pass the current index; keeping it in step makes the counter always true.
    w.state.current_record_index = index;
    // Copy: fill_value may edit the data bank (the critical values).
    Json record = (*records)[static_cast<std::size_t>(index)];
    fill_value(w, record);
    w.form.set_text("当前记录",
                    number_text(w.state.current_record_index + 1) + "(" + number_text(n) + ")");
    w.form.focus("目标产量");
    default_fertilizers(w);
}

}  // namespace sendrilo
