#include "core/presenters/work_window_open.h"

#include "core/model/locations.h"
#include "core/presenters/fertilizer_choice.h"
#include "core/presenters/location_filter.h"
#include "core/presenters/record_display.h"

namespace sendrilo {

void work_window_open(WorkWindow& w) {
    const RecordTable* records = soil_records(w.state);
    w.form.set_choices("省", records ? combo_value(*records) : std::vector<std::string>{});
    w.value_in = 0;
    w.threshold = false;
    if (records && !records->empty()) show_record(w, w.state.current_record_index);
    set_target_yields(w.form, w.state.current_crop);
}

}  // namespace sendrilo
