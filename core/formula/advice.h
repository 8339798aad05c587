#pragma once
// What a formula's document says beside its table: the organic manure, the precautions and the
// technique text; and the document of a finished plan.

#include <optional>
#include <string>
#include <vector>

#include "core/formula/formula_plan.h"
#include "core/model/bank_content.h"

namespace sendrilo {

// The organic manure by the soil's organic matter (g/kg); "" when none is needed.
std::string 有机肥用量(std::optional<double> organic_matter);
// The precautions for a crop and the soil's pH, worded by the boron and iron shortage.
std::string precautions_text(const std::string& crop, double pH, bool 缺硼, bool 缺铁);
// Why a plan that avoids chloride warns of the chloride-bearing fertilisers it holds anyway.
std::string chloride_text(const std::string& crop, const std::vector<std::string>& fertilizers);

// The technique text of a crop without one for the form.
inline constexpr char kDefaultTechnique[] = "请按常规高产栽培技术施肥。";
// The technique text of a crop and form: the stored text, or the default where there is none.
std::string technique_text(const BankContent& bank, const std::string& crop,
                           const std::string& form);

// The document of a finished plan with its technique text, amounts and cost.
FormulaDocument formula_result_document(const BankContent& bank, const FormulaInputs& inputs,
                                        const FormulaPlan& plan);

}  // namespace sendrilo
