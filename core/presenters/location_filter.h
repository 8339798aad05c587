#pragma once
// Finding a plot by its location in the work window: the cascading lists of the seven location
// fields.

#include "core/model/location_match.h"
#include "core/presenters/work_context.h"

namespace sendrilo {

// A pick in the list of location level `level` (0 = 省 … 6 = 地块): shows the earliest record
// matching the form's texts down to that level and rebuilds the lists below it.
void filter_locations(WorkWindow& w, int level);

}  // namespace sendrilo
