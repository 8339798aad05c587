/*
 * Fills the work window on opening: the 省 choices from the "土壤养分" records, zeroed inputs, the
 * current record if that list has entries, then the target yield; without records the choices are
 * emptied.
 */
#include "core/work_window_open.h"

#include "core/fertilizer_choice.h"
#include "core/locations.h"
#include "core/record_display.h"

namespace sendrilo {

void work_window_open(WorkWindow& w) {
    const Json& bank = w.state.data_bank_施肥;
    const Json* records = nullptr;
    if (bank.is_object()) {
        auto it = bank.find("土壤养分");
        if (it != bank.end()) records = &*it;
    }
    w.form.set_choices("省", records ? combo_value(*records) : std::vector<std::string>{});
    w.value_in = 0;
    w.threshold = 0;
    if (records && records->is_array() && !records->empty())
        show_record(w, w.state.current_record_index);
    设置目标产量(w.form, w.state.current_crop);
}

}  // namespace sendrilo
