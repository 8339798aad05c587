#pragma once
// The agronomic base formulas: a crop's needs, the soil's supply, planting holes per area, the
// application text of one fertiliser amount and the alkali-reducing agent.

#include <array>
#include <optional>
#include <string>

#include "core/model/bank_content.h"
#include "core/model/fertilizer_form.h"
#include "core/model/nutrient.h"

namespace sendrilo {


// The crop key of each nutrient's need, e.g. "氮(N)".
const PerNutrient<const char*>& need_keys();

// The fifteen needs in kg per hectare for a target yield in kg per mu. A nutrient the crop does
// not need is the integer 0; nothing when the crop has no needs.
std::optional<PerNutrient<Json>> 养分需要量(const BankContent& bank,
                                            const std::string& crop = "花生",
                                            double target_yield = 500);
// The same from a crop's entry in "作物养分".
std::optional<PerNutrient<Json>> crop_needs(const Json& crop_entry, double target_yield);

// Supply in kg per hectare: soil content × plough-layer mass coefficient × correction factor.
double 土壤供肥(double soil_content, double mass_coefficient, double factor);

struct HoleCount {
    long long 亩穴数 = 0;
    long long 公顷穴数 = 0;
    double 行距 = 0.4;  // metres, the larger number of the spacing
};
// Planting holes from a spacing text such as "0.4,0.12" (larger number = row spacing). Nothing
// when the spacing gives no usable hole area (a zero spacing).
std::optional<HoleCount> 单位面积穴数(const std::string& spacing);

// "name(content)\n…㎏/公顷(…㎏/亩, …g/m, …g/穴)", or "" when nothing is to be applied. The
// per-metre amount is along the rows, `row_spacing` metres apart.
std::string 需肥量(const std::string& name, const std::string& content_text, double amount,
                   const std::string& form = "固态肥", long long holes_per_hectare = 150000,
                   double row_spacing = 0.4);

struct AgentResult {
    std::string text;       // "" below pH 8.0
    double 磷 = 0;          // P₂O₅ supplied, kg per hectare
    double 氮 = 0;          // N supplied, kg per hectare
    double 每公顷用量 = 0;  // kg
    std::string 养分;       // content text of the catalogue's entry
};
// Urea phosphate for alkaline soil from the catalogue of the form in use. Nothing when the agent
// is needed (pH 8.0 and up) and the catalogue has neither "磷酸脲" nor "磷酸尿".
std::optional<AgentResult> 添加磷酸脲(double pH, const Json& catalogue);

}  // namespace sendrilo
