#pragma once
// What the work window does to its freshly built form when it opens. The Qt window and the
// command line's batch formula share it, so a formula from either starts from the same form.

#include "core/presenters/work_context.h"

namespace sendrilo {

// Fills the province list, shows the current record (with its default fertilisers) when there
// are records, and sets the crop's target-yield choices. `w.form` must hold its initial contents.
void work_window_open(WorkWindow& w);

}  // namespace sendrilo
