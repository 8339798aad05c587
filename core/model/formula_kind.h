#pragma once
// The two formula buttons.

namespace sendrilo {

enum class FormulaKind {
    精准,  // one fertiliser per nutrient, as chosen in the panel
    快捷,  // one compound for nitrogen, phosphorus and potassium
};

}  // namespace sendrilo
