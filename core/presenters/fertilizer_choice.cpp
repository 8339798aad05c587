#include "core/presenters/fertilizer_choice.h"

#include "core/formula/settings_row.h"
#include "core/model/nutrient_text.h"
#include "core/presenters/formula.h"

namespace sendrilo {

void 肥料选择(WorkWindow& w, const std::string& /*form*/, const std::string& content_type,
              double pH) {
    // The catalogue gets its fill-ins, as when the lists were sorted from the data bank.
    w.state.bank.fill_catalogue_defaults(list_catalogue_type(content_type));
    const FertilizerChoice kept = form_choice(w);
    const BankContent& bank = w.state.bank.content();
    const std::string& crop = w.state.current_crop;
    const ChoiceSoil soil{pH, avoids_chloride(bank, crop, form_record(w.form))};
    show_choice(w, 默认肥料(bank, crop, content_type, soil, &kept));
}

void set_target_yields(WorkForm& form, const std::string& crop) {
    const std::vector<std::string> choices = target_yield_choices(crop);
    if (choices.empty()) return;
    form.set_choices("目标产量", choices);
    form.set_text("目标产量", choices[kFirstTargetYield]);
}

}  // namespace sendrilo
