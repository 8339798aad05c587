/*
 * Writes a soil record into the work form, colours its values against the crop's critical values
 * and keeps the counter in step. show_record and refresh_record both bring the index into range,
 * then call fill_value and show_counter. show_record also leaves the critical-value view, moves
 * the focus and reruns the fertiliser choice, while refresh_record on a filled table leaves focus
 * and fertilisers alone. The counter is built from the index in the state, so that index has to be
 * right before it is written.
 */
#include "core/presenters/record_display.h"

#include "core/model/nutrient_text.h"
#include "core/model/soil_record.h"
#include "core/presenters/critical_values.h"
#include "core/presenters/fertilizer_choice.h"

namespace sendrilo {

namespace {

void default_fertilizers(WorkWindow& w) {
    auto pH = w.form.number("pH");
    // A pH field without a number counts as 6. The pH is read from the form, so the record must
    // have been written there first.
    肥料选择(w, w.form.text("肥料形态"), w.form.text("养分含量"), pH ? *pH : 6);
}

}  // namespace

void save_soil_data_input(WorkWindow& w, const std::string& key, const Json& value) {
    w.state.bank.set_record_value(w.state.current_record_index, key, value);
}

void write_record(WorkForm& form, const std::string& crop, const SoilRecord& record) {
    const auto& levels = location_levels();
    // Names and texts are paired by position, so 地点 must keep the order of location_levels().
    for (std::size_t l = 0; l < levels.size(); ++l) form.set_text(levels[l], record.地点[l]);
    for (const auto& v : crop_soil_values(crop))
        form.set_text(v.field, record.value(v).shown(v.zero_is_empty));
}

void fill_value(WorkWindow& w, const Json& record) {
    const std::string& crop = w.state.current_crop;
    const Json* thresholds = w.state.bank.thresholds(crop);
    if (thresholds && record.is_object() &&
        record.contains(soil_value_info(Nutrient::Cl).record_key))
        w.state.bank.drop_old_chloride_keys(crop);
    const SoilRecord r = soil_record(record);
    write_record(w.form, crop, r);

    // Every value is coloured afresh, so that no colour stays from the record shown before.
    for (const auto& f : crop_soil_values(crop)) {
        // Fields without a nutrient keep the colour they have, so show_record has to reset 有机质 and
        // pH itself.
        if (!f.nutrient) continue;
        w.form.set_colour(f.field, below_critical(record, f, thresholds) ? "red" : "black");
    }
}

bool below_critical(const Json& record, const SoilValueInfo& f, const Json* thresholds) {
    if (!thresholds || !record.is_object() || !f.nutrient) return false;
    auto v = record.find(f.record_key);
    auto critical = thresholds->find(f.critical_key);
    return v != record.end() && v->is_number() && critical != thresholds->end() &&
           critical->is_number() &&
           deficient(v->get<double>(), critical->get<double>(), CriticalUse::RecordShown);
}

namespace {

// Turns the 0-based index into a 1-based number: index 4 of 120 rows shows "5(120)".
// to_current_record relies on the "(" to cut the total off again.
void show_counter(WorkWindow& w, long long n) {
    w.form.set_text("当前记录",
                    number_text(w.state.current_record_index + 1) + "(" + number_text(n) + ")");
}

}  // namespace

void refresh_record(WorkWindow& w) {
    if (w.threshold) {
        threshold_show(w);
        return;
    }
    const RecordTable* records = w.state.bank.records();
    const long long n = records ? static_cast<long long>(records->size()) : 0;
    long long& i = w.state.current_record_index;
    // `i` refers to the state's own index, so the correction lasts: index 4 after an undo to three
    // rows becomes 2. With no rows this gives -1, which the next check lifts to 0, so the order of
    // the two matters.
    if (i >= n) i = n - 1;
    if (i < 0) i = 0;
    if (n == 0) {
        show_record(w, 0);
        return;
    }
    fill_value(w, Json((*records)[static_cast<std::size_t>(i)]));
    show_counter(w, n);
}

void show_record(WorkWindow& w, long long index) {
    const RecordTable* records = w.state.bank.records();
    long long n = records ? static_cast<long long>(records->size()) : 0;
    if (w.threshold) {
        // The critical-value view painted these two red; the record display never colours them.
        w.form.set_colour("有机质", "black");
        w.form.set_colour("pH", "black");
    }
    // Cleared on the empty path too: while it is set, field_out stores what is typed as a critical
    // value.
    w.threshold = false;
    if (n == 0) {
        // Nothing to show: the fields look as in a window opened on no records.
        for (const auto& level : location_levels()) w.form.set_text(level, "");
        for (const auto& f : crop_soil_values(w.state.current_crop)) {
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
    // A copy: writing the form may store into the data bank.
    Json record = (*records)[static_cast<std::size_t>(index)];
    fill_value(w, record);
    show_counter(w, n);
    w.form.focus("目标产量");
    default_fertilizers(w);
}

}  // namespace sendrilo
