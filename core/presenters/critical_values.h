#pragma once
// The crop's critical soil values, with the view that shows and edits them in the soil fields.

#include <string>

#include "core/presenters/work_context.h"

namespace sendrilo {

// The current crop's critical value under `key`; 0 when the crop has none or lacks the key.
double critical_value(const AppState& state, const std::string& key);
// Stores a critical value for the current crop (only when it has critical values at all).
void save_critical_value(AppState& state, const std::string& key, const Json& value);
// Shows the crop's critical values in the soil fields, painted red.
void threshold_show(WorkWindow& w);
// The menu command "临界值": switches between the critical values and the current record.
void show_critical_values(WorkWindow& w);

}  // namespace sendrilo
