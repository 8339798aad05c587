#pragma once
// The factory's recipe of a blend grade: the least-cost mixture per tonne of the catalogue's
// priced fertilisers and filler whose N, P₂O₅ and K₂O are the grade's exactly (a linear
// programme).

#include <string>
#include <vector>

#include "core/formula/blends.h"
#include "core/model/bank_content.h"

namespace sendrilo {

// A raw material: its N, P₂O₅ and K₂O in percent and its price in yuan per kg.
struct RecipeMaterial {
    std::string name;
    NutrientNeed content_percent;
    double price = 0;
    bool chloride = false;
};

// The priced fertilisers of the percent catalogue that carry N, P₂O₅ or K₂O, in catalogue order;
// without those holding chloride when `chloride_free`.
std::vector<RecipeMaterial> recipe_materials(const BankContent& bank, bool chloride_free);

struct RecipeLine {
    std::string name;
    double kg = 0;  // per tonne of the blend
    double price = 0;
};

struct BlendRecipe {
    BlendGrade grade;
    bool ok = false;
    std::vector<RecipeLine> lines;  // materials used, in the materials' order
    double filler_kg = 0;           // 填料 making up the tonne
    double cost = 0;                // yuan per tonne (the filler counted free)
    std::string why;                // when not ok: which nutrient cannot be reached
};

inline constexpr char kFillerName[] = "填料";

// The least-cost recipe per tonne from `materials`.
BlendRecipe blend_recipe(const BlendGrade& grade, const std::vector<RecipeMaterial>& materials);

}  // namespace sendrilo
