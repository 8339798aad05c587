#pragma once
// Each plot's request as a work window freshly opened on it would make it: its settings row and
// the plot's default fertilisers for its soil. One rule for the formula and the blends commands.

#include "core/databank/app_state.h"
#include "core/formula/batch_formula.h"

namespace sendrilo::cli {

PlotRequest fresh_plot_requests(const AppState& state, FormulaKind kind);

}  // namespace sendrilo::cli
