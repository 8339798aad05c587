#pragma once
// What a formula is asked for, apart from the plot: the kind, the settings row and the
// fertiliser chosen for each panel slot. Every front end builds one: the window from its
// widgets, the command line and the batch directly.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/formula/formula_plan.h"
#include "core/model/bank_content.h"
#include "core/model/panel_slot.h"
#include "core/model/soil_record.h"

namespace sendrilo {

// The fertiliser in each panel slot, with its content text and the choice list the slot offers
// (where replacements are looked for).
struct FertilizerChoice {
    std::array<PanelEntry, 13> panel;  // in the order of fertilizer_panel()
    // The 特种肥料 chosen, in the order chosen; the slot shows them joined.
    std::vector<std::string> 特种肥料;

    PanelEntry& operator[](Nutrient n) { return panel[panel_index(n)]; }
    const PanelEntry& operator[](Nutrient n) const { return panel[panel_index(n)]; }
    // The slot that shows them.
    PanelEntry& 特种肥料槽() { return panel[panel_index("特种肥料")]; }
    const PanelEntry& 特种肥料槽() const { return panel[panel_index("特种肥料")]; }
};

struct FormulaRequest {
    FormulaKind kind = FormulaKind::精准;
    std::string 作物 = "花生";
    std::string 肥料形态 = fertilizer_form_choices().front();
    std::string 养分含量 = content_type_choices().front();
    std::optional<double> 目标产量;  // kg per mu; nothing when the setting does not read
    std::string 行穴距 = spacing_choices().front();
    FertilizerChoice choice;
    bool 人工选择 = false;  // a fertiliser was picked by hand: the formula replaces none
};

// The request of a work window freshly opened for `crop`: the first of each fixed list and the
// crop's first target yield (0 without a crop, as the empty field reads); no fertiliser chosen.
FormulaRequest fresh_request(const std::string& crop, FormulaKind kind);

// The catalogue of a content type; an empty one when the data bank has none.
const Json& catalogue_or_empty(const BankContent& bank, const std::string& content_type);
// The catalogue whose entries make the panel's lists: "百分比(%)" for any type naming it.
std::string list_catalogue_type(const std::string& content_type);

// The content text of a fertiliser in the catalogue of a content type; "" when absent.
std::string catalogue_content_text(const BankContent& bank, const std::string& name,
                                   const std::string& content_type);

// Sorts a catalogue by nutrient and by the names that push pH either way. Entries lacking
// "酸碱性" or "养分" count as neutral and without nutrients.
FertilizerLists sort_catalogue(const Json* catalogue);

// The pH the default choice is made for: the plot's reading, 6.0 without one.
inline constexpr double kChoicePHWithoutReading = 6.0;
inline double choice_pH(const SoilRecord& record) {
    return record.pH.reading().value_or(kChoicePHWithoutReading);
}

// Crops that chloride harms; the document's precautions say so.
bool chloride_sensitive(const std::string& crop);
// A fertiliser that brings chloride: its nutrient map holds Cl, or its name says 氯.
bool carries_chloride(const std::string& name, const Json* nutrients);
bool carries_chloride(const BankContent& bank, const std::string& content_type,
                      const std::string& name);
// Whether the choices made for the user (the default, the formula's replacements, the cheapest
// search) leave chloride-bearing fertilisers out: for a chloride-sensitive crop, unless the
// plot's chloride is below the crop's critical value. A hand pick stays possible.
bool avoids_chloride(const BankContent& bank, const std::string& crop, const SoilRecord& record);

// What the default choice reads of a plot.
struct ChoiceSoil {
    double pH = kChoicePHWithoutReading;
    bool 避免含氯 = false;  // see avoids_chloride()
};
ChoiceSoil choice_soil(const BankContent& bank, const std::string& crop, const SoilRecord& record);

// The default choice for a soil: each slot's list for the content type, nitrogen,
// phosphorus, potassium and calcium following the pH; the first of each list (the first without
// chloride when the soil avoids it), except that a slot not following the pH keeps what `keep`
// holds there when its list still offers it. The 特种肥料 is the crop's own: 根瘤菌 for legumes,
// 硅肥 for others.
FertilizerChoice 默认肥料(const BankContent& bank, const std::string& crop,
                          const std::string& content_type, ChoiceSoil soil,
                          const FertilizerChoice* keep = nullptr);

// A fertiliser picked by hand in a nutrient's slot: shown with its catalogue content text.
void pick_fertilizer(FertilizerChoice& choice, std::size_t slot, const std::string& name,
                     const std::string& content_text);
// A 特种肥料 picked: toggles it in the list; the content line is the last one's.
void toggle_special_fertilizer(FertilizerChoice& choice, const std::string& name,
                               const BankContent& bank, const std::string& content_type);

// The formula's inputs for a plot and a request.
FormulaInputs formula_inputs(const SoilRecord& record, const FormulaRequest& request,
                             const BankContent& bank);

}  // namespace sendrilo
