#pragma once
// The formula as data: what a run reads (FormulaInputs), what it decides (FormulaPlan), and
// the document the plan is shown as. Computing the plan needs no form and no dialogs.

#include <array>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/formula/formula_document.h"
#include "core/formula/plan_steps.h"
#include "core/formula/settings_row.h"
#include "core/model/formula_kind.h"
#include "core/model/json_file.h"
#include "core/model/nutrient.h"

namespace sendrilo {

// The formula's view of a plot's soil: what each nutrient's value counts for (its size, 0
// without a result) and the pH (6.0 when it does not read).
struct SoilTest {
    std::string 地点;  // the seven location texts joined
    PerNutrient<double> 养分{};
    double pH = 6.0;
};

// A slot's choice list, shared by the copies of a request and its inputs (a batch makes several
// for every plot); a list is replaced whole, never changed in place.
class ChoiceList {
  public:
    using List = std::vector<std::string>;
    ChoiceList() = default;
    ChoiceList(List list)  // NOLINT: stands for the list it holds
        : list_(list.empty() ? nullptr : std::make_shared<const List>(std::move(list))) {}
    ChoiceList(std::initializer_list<std::string> list) : ChoiceList(List(list)) {}

    const List& list() const { return list_ ? *list_ : none(); }
    operator const List&() const { return list(); }  // NOLINT: read wherever a list is
    List::const_iterator begin() const { return list().begin(); }
    List::const_iterator end() const { return list().end(); }
    std::size_t size() const { return list().size(); }
    bool empty() const { return list().empty(); }
    const std::string& operator[](std::size_t i) const { return list()[i]; }
    const std::string& front() const { return list().front(); }
    const std::string& back() const { return list().back(); }
    bool operator==(const ChoiceList& other) const { return list() == other.list(); }

  private:
    static const List& none() {
        static const List empty;
        return empty;
    }
    std::shared_ptr<const List> list_;
};

// One fertiliser slot of the panel as it stands: the name in the combo box, the text in its
// content field and the combo's choice list (where replacements are looked for).
struct PanelEntry {
    std::string 肥料;
    std::string 养分;
    ChoiceList choices;

    bool operator==(const PanelEntry&) const = default;
};

// The quick kind's compound fertiliser, in the nitrogen slot's row.
inline constexpr char kCompound[] = "硫酸钾复合肥";

struct FormulaInputs {
    FormulaKind kind = FormulaKind::精准;
    std::string 作物 = "花生";
    std::string 肥料形态 = fertilizer_form_choices().front();
    std::string 养分含量 = content_type_choices().front();  // the content type the panel shows
    std::optional<double> 目标产量;      // kg per mu; nothing when the field does not read
    std::string 行穴距 = spacing_choices().front();
    SoilTest soil;
    bool pH_read = true;           // false: the field did not read and soil.pH is 6.0
    std::optional<double> 有机质;  // the organic matter field as it reads
    // The crop's entry in "作物养分": needs per 100 kg of harvest and the coefficient set of
    // each form. Null when the data bank has none.
    Json 作物数据;
    // The 13 panel slots in the order of fertilizer_panel().
    std::array<PanelEntry, 13> panel;
    bool 人工选择 = false;  // the user picked a fertiliser by hand: no replacements
    // The crop is hurt by chloride and the plot does not lack it: replacements take no
    // chloride-bearing fertiliser, and one in the plan is warned of.
    bool 避免含氯 = false;
    // Fields of the soil values the plan reads that hold no test result; they count as 0.
    std::vector<std::string> 缺少化验值;
    // Rows without the document's texts: for comparing costs, which read only the amounts.
    bool 仅用量 = false;
};

// The setting a stopped run points the user to.
enum class StopFocus { none, 目标产量, 行穴距, 养分含量 };

// A run that cannot go on: the warning to show and the setting to correct.
struct FormulaStop {
    std::string title;
    std::string text;
    StopFocus focus = StopFocus::none;
};

// A fertiliser the run puts into a panel slot (a position in fertilizer_panel()) with its
// content text: a replacement, or the quick kind's compound in the N, P and K slots.
struct SlotChange {
    std::size_t slot = 0;
    std::string 肥料;
    std::string 养分;
};

enum class AmountUnit { kg, L };

struct PlanRow {
    std::string 肥料类型;  // the document's row label: "有机肥", "复合肥", "氮肥" …
    // The nutrient the row supplies; none for the organic manure, the quick kind's compound (N, P
    // and K at once) and the alkali-reducing agent.
    std::optional<Nutrient> nutrient;
    std::string 肥料;  // fertiliser name ("有机肥" for the manure row)
    // Read from the content text: fractions for kg, grams per litre for L; empty for manure.
    Json 养分 = Json::object();
    double 每公顷用量 = 0;  // as computed; the application text shows it to 0.01
    AmountUnit unit = AmountUnit::kg;
    std::string 施用;  // the document's cell: name, contents and the amounts per area
};

struct FormulaPlan {
    std::vector<SlotChange> slot_changes;  // in order; made before a stop as well
    bool pH_defaulted = false;             // the pH did not read and counted as 6.0
    std::optional<FormulaStop> stop;
    std::vector<PlanRow> rows;  // in document order, only rows with something to apply
    std::string 注意事项;
};

// The soil fields whose values the plan reads: cobalt only when the 特种肥料 carry it
// (legumes), silicon for every other crop; not chloride, nor organic matter and pH, which have
// their own defaults.
std::vector<Nutrient> soil_values_read(const FormulaInputs& inputs);

// Computes the formula from the inputs and the catalogue of the form's content type
// (content_type_of). A content type in the panel that is not the form's stops the run: the
// panel's numbers would be read in the wrong unit.
FormulaPlan 计算施肥配方(const FormulaInputs& inputs, const Json& catalogue);

// What a run computes before the slots, for a search over choices of the slots: the steps holding
// the needs, the coefficients and what the soil supplies; the alkali agent. It depends on no
// slot but the 特种肥料's.
struct PlanStart {
    PlanBasis basis;
    PlanSteps steps;  // to be pointed at a basis kept while they run
    double agent_N = 0, agent_P = 0;  // what the agent supplies
    std::string agent;                // "" when none is applied
    double agent_amount = 0;          // kg per hectare
    // What the N, P₂O₅ and K₂O slots still have to supply after the soil, the calcium fertiliser
    // and the agent (kg per hectare, before the use efficiencies); set when the run gets there.
    std::array<double, 3> npk{};
    bool npk_set = false;
};
// The plan, and in `start` the part before the slots when the run gets past it.
FormulaPlan 计算施肥配方(const FormulaInputs& inputs, const Json& catalogue,
                         std::optional<PlanStart>& start);


// The document of a finished plan.
FormulaDocument formula_document(const FormulaInputs& inputs, const FormulaPlan& plan,
                                 const std::string& technique);

}  // namespace sendrilo
