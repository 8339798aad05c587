#pragma once
// What the formula hands to the document writer, and the writer's interface. The desktop
// writer asks for a folder and opens the result; the command line writes into a given folder.

#include <optional>
#include <string>
#include <vector>

#include "core/formula/fertilizer_cost.h"
#include "core/model/json_file.h"

namespace sendrilo {

// core/model/formula_kind.h; declared here only, as the Qt meta-object compiler reads this
// header and does not take its enumerators' names.
enum class FormulaKind;

// The county blend saved for the plot (区域配方): its grade, the kg per mu as base fertiliser,
// and the top-dressing when the design has one.
struct PlotBlend {
    std::string 配方;  // "13-15-17（无氯）"
    bool 无氯 = false;
    double 用量 = 0;
    std::string 追肥;  // "" without
    double 追肥用量 = 0;
};

struct FormulaDocument {
    std::string 地点;                          // the seven location values joined
    std::vector<std::vector<Json>> data_list;  // 肥料配方: header row first; cells text or number
    double 目标产量 = 0.0;                     // kg per mu
    FormulaKind kind{};  // 精准 unless set
    std::string 施肥方法;                      // technique text
    std::string 注意事项;
    std::string 作物名称;
    std::vector<std::string> cols_name;  // optional header row; the formula never passes it
    long long 记录号 = 0;                 // 1-based; 0 when no record is shown
    // Soil fields without a test result that were counted as 0 with the user's leave.
    std::vector<std::string> 缺少化验值;
    // The fertilisers the formula put in place of those picked: "钙肥：钙镁磷肥→石膏".
    std::vector<std::string> 替换;
    // What the rows apply, and their cost: nothing when no fertiliser of them has a price.
    std::vector<FormulaAmount> 用量;
    std::optional<FormulaCost> 成本;
    // The compound blend saved for the plot's county, and as the document says it:
    // "配方肥方案：13-15-17（无氯）38.5 公斤/亩作底肥；…"; "" when none.
    std::optional<PlotBlend> 配方肥;
    std::string 配方肥方案;
};

class FormulaDocumentSink {
  public:
    virtual ~FormulaDocumentSink() = default;
    virtual void data_to_docx(const FormulaDocument& document) = 0;
};

// The line under a formula's table naming the soil values counted as 0; "" when none was.
std::string missing_values_note(const FormulaDocument& document);
// For the line that reports a written formula: "（已替换：钙肥：钙镁磷肥→石膏；…）", or "" when
// the formula kept every fertiliser picked.
std::string replacements_text(const FormulaDocument& document);


}  // namespace sendrilo
