#pragma once
// Sorting the fertiliser catalogue by nutrient, the default fertiliser choice for a soil's pH,
// and the target-yield choices of a crop.

#include <string>
#include <vector>

#include "core/fertilizer_content.h"
#include "core/panel_slot.h"
#include "core/work_context.h"

namespace sendrilo {

// Classifies the catalogue of a content type (creating an empty one when missing, and filling
// in a missing "酸碱性" or "养分" of an entry, without marking the data bank changed).
FertilizerLists 肥料分类(AppState& state, const std::string& content_type = "百分比(%)");

// Fills the fertiliser panel's choice lists and default fertilisers for a soil pH.
void 肥料选择(WorkWindow& w, const std::string& form, const std::string& content_type, double pH);

// The crop's target-yield choices in 目标产量, with its sixth entry chosen.
void 设置目标产量(WorkForm& form, const std::string& crop);

}  // namespace sendrilo
