#pragma once
// The fertilisation formula: from the work form, the plot's soil test and the data bank to the
// formula table, the advice texts and the document.

#include <optional>
#include <string>

#include "core/formula/advice.h"
#include "core/formula/formula_plan.h"
#include "core/formula/formula_request.h"
#include "core/presenters/work_context.h"

namespace sendrilo {

struct CheapestFormula;

// The two formula buttons: leave the critical-value view, then run the formula.
void 精准配方(WorkWindow& w);
void 快捷配方(WorkWindow& w);

// Before a formula: the fields show the plot's values again, not the critical values.
void leave_threshold_view(WorkWindow& w);
// One formula run from the window: the form read as a record and a request, the plan
// computed, its changes put into the form, then the document handed over or the stop shown.
// `cheapest`: the panel holds that cheapest choice, and the document's cost line says so.
void 施肥配方(WorkWindow& w, FormulaKind kind, const std::string& crop, const std::string& form,
              const CheapestFormula* cheapest = nullptr);
// The plot the form shows, with the values typed but not stored.
SoilRecord form_record(const WorkForm& form);
// The request the window's widgets make: its settings row, its panel, its hand-pick flag.
FormulaRequest form_request(const WorkWindow& w, FormulaKind kind, const std::string& crop,
                            const std::string& form);
// The fertilisers the panel shows, with their content texts and choice lists.
FertilizerChoice form_choice(const WorkWindow& w);
// Shows a choice in the panel (lists, fertilisers, content texts) and keeps its 特种肥料.
void show_choice(WorkWindow& w, const FertilizerChoice& choice);

// The technique text of a crop and form, storing the default text where there is none (without
// marking the data bank changed), for the technique editor to show.
std::string technique_for(AppState& state, const std::string& crop, const std::string& form);
// The button "施肥方法": shows the technique text of the current form.
void 施肥技术(WorkWindow& w);
// The button "施肥原理": opens the shipped document on the crop's nutrition.
void open_nutrition_notes(WorkWindow& w);

}  // namespace sendrilo
