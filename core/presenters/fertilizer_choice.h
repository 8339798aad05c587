#pragma once
// The default fertiliser choice for a soil's pH shown in the panel, and the target-yield choices
// of a crop.

#include <string>
#include <vector>

#include "core/model/fertilizer_content.h"
#include "core/model/panel_slot.h"
#include "core/presenters/work_context.h"

namespace sendrilo {

// Fills the fertiliser panel's choice lists and default fertilisers for a soil pH.
void 肥料选择(WorkWindow& w, const std::string& form, const std::string& content_type, double pH);

// The crop's target-yield choices in 目标产量, with the first shown chosen.
void set_target_yields(WorkForm& form, const std::string& crop);

}  // namespace sendrilo
