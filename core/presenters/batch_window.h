#pragma once
// The work window's batch: each plot's request from the window's settings row and hand picks,
// and the one question about the plots with soil values missing.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "core/formula/batch_formula.h"
#include "core/presenters/work_context.h"

namespace sendrilo {

// The window's request for each plot of a batch: its settings row and hand-pick flag, the
// plot's own default fertilisers for its pH, then each panel field that still shows what the
// user picked there by hand (a nutrient fertiliser with its catalogue content text, the
// 特种肥料 with the text the toggling left).
PlotRequest window_batch_request(const WorkWindow& w, FormulaKind kind);
// The panel slots whose field still shows what the user picked there by hand.
std::array<bool, 13> shown_hand_picks(const WorkWindow& w);

// The window's batch asks once for all its plots: true when the plots with soil values missing
// count them as 0, false when they are skipped (and when none is missing: no question).
bool batch_counts_missing_as_zero(WorkWindow& w, FormulaKind kind,
                                  const std::vector<std::size_t>& positions);

// The seven location texts of the form.
std::vector<std::string> form_locations(const WorkForm& form);

}  // namespace sendrilo
