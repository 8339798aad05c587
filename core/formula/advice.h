#pragma once
// What a formula's document says beside its table: the organic manure, the precautions and the
// technique text; and the document of a finished plan.

#include <optional>
#include <string>

#include "core/databank/app_state.h"
#include "core/formula/formula_plan.h"

namespace sendrilo {

// The organic manure by the soil's organic matter (g/kg); "" when none is needed.
std::string 有机肥用量(std::optional<double> organic_matter);
// The precautions for a crop and the soil's pH, worded by the boron and iron shortage.
std::string 注意事项_text(const std::string& crop, double pH, bool 缺硼, bool 缺铁);

// The technique text of a crop and form, adding the default text where there is none (without
// marking the data bank changed).
std::string 获取施肥技术(AppState& state, const std::string& crop, const std::string& form);

// The document of a finished plan with its technique text, amounts and cost.
FormulaDocument formula_result_document(AppState& state, const FormulaInputs& inputs,
                                        const FormulaPlan& plan);

}  // namespace sendrilo
