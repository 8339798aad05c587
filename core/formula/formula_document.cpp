/*
 * Words two optional notes about a formula, the soil values counted as 0 and the fertilisers
 * replaced, each empty when its list in the document is empty.
 */
#include "core/formula/formula_document.h"

#include "core/model/nutrient_text.h"

namespace sendrilo {

std::string missing_values_note(const FormulaDocument& document) {
    if (document.缺少化验值.empty()) return "";
    return "注：以下化验值缺失，按 0 计算：" + name_list(document.缺少化验值);
}

std::string replacements_text(const FormulaDocument& document) {
    if (document.替换.empty()) return "";
    std::string out = "（已替换：";
    for (std::size_t i = 0; i < document.替换.size(); ++i)
        out += (i ? "；" : "") + document.替换[i];
    return out + "）";
}

}  // namespace sendrilo
