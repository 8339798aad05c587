#pragma once
// The arithmetic of the formula's amounts on numbers alone: the calcium, nitrogen, phosphorus,
// potassium and magnesium slots in the order the formula plans them, then what is left of
// sulphur, the trace elements, cobalt and silicon. The formula runs the steps once; the cheapest
// search runs each slot's step once per choice of the slots planned before it, from a copy.

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "core/model/fertilizer_content.h"
#include "core/model/nutrient.h"

namespace sendrilo {

// A fertiliser as the arithmetic sees it: which one (the amounts of equal fertilisers in two
// slots fold into one row) and its contents.
struct StepFertilizer {
    int id = 0;
    const ContentVector* c = &kNoContent;  // held by the caller while the steps run
    double of(Nutrient n) const { return (*c)[n]; }
    static const ContentVector kNoContent;
};

// An amount with nothing to divide by while something is needed: what it was asked from, for the
// formula to tell the user which.
struct StepStop {
    std::size_t slot = 0;
    double q = 0, e = 0, c = 0;
    const char* nutrient = "";
    const char* efficiency = nullptr;
};

// The fertiliser that supplies q at use efficiency e and content c: kg, or litres of a liquid
// whose contents are grams per litre. Nothing when there is no divisor but a need.
inline std::optional<double> step_amount(double q, double e, double c, bool solid) {
    double divisor = e * c;
    if (divisor == 0) {
        if (!(q > 0)) return 0.0;
        return std::nullopt;
    }
    return solid ? q / divisor : q * 1000 / divisor;
}

// Sulphur and the trace elements in the order they are planned, with the content key each
// one's slot is read under.
struct ElementStep {
    Nutrient nutrient;
    const char* key;
};
inline constexpr std::array<ElementStep, 7> kElementSteps = {{{Nutrient::S, "S"},
                                                              {Nutrient::B, "B"},
                                                              {Nutrient::Mo, "Mo"},
                                                              {Nutrient::Fe, "Fe"},
                                                              {Nutrient::Zn, "Zn"},
                                                              {Nutrient::Mn, "Mn"},
                                                              {Nutrient::Cu, "Cu"}}};

// The document's order of those steps: copper before manganese.
inline constexpr std::array<std::size_t, kElementSteps.size()> kElementDocumentOrder = {
    0, 1, 2, 3, 4, 6, 5};

// What the slots of sulphur, the trace elements and the 特种肥料 hold for their steps.
struct ElementSlots {
    std::array<double, kElementSteps.size()> content{};  // each slot's content of its element
    // The 特种肥料's: cobalt for a legume when it carries any, silicon for other crops.
    std::optional<Nutrient> special;
    double special_content = 0;
};

// The 特种肥料's element and content from its nutrient map: silicon (SiO₂) for a crop that is
// not a legume, cobalt for a legume when the map holds any, else none.
void set_special_element(ElementSlots& slots, const std::string& crop, const Json& content_map);

struct ElementAmounts {
    std::array<double, kElementSteps.size()> amount{};
    std::optional<double> special;  // none when nothing of it is needed
};

// What the steps read and no choice of fertilisers changes: one per plot.
struct PlanBasis {
    bool solid = true, quick = false;
    double 钙肥利用率 = 0, 氮肥利用率 = 0, 磷肥利用率 = 0, 钾肥利用率 = 0;
    PerNutrient<double> need{};    // the crop's needs, kg per hectare
    PerNutrient<double> supply{};  // what the soil supplies
};

struct PlanSteps {
    // Kept by the caller; a search copies the steps, not the basis.
    const PlanBasis* basis = nullptr;
    // The nitrogen need less what nodule bacteria supply; phosphorus, potassium and magnesium as
    // needed. What the slots still have to supply once each step has run.
    double need_N = 0, need_P = 0, need_K = 0, need_Mg = 0;

    // Amounts per hectare and the fertilisers of their slots.
    double amount_Ca = 0, amount_N = 0, amount_P = 0, amount_K = 0, amount_Mg = 0;
    StepFertilizer 钙{}, 氮{}, 磷{}, 钾{}, 镁{};
    double Mg_N = 0, Mg_P = 0, Mg_K = 0;
    std::optional<StepStop> stop;

    // What amount a of a fertiliser with content c brings along at efficiency e.
    double carried(double a, double c, double e) const {
        // Liquid amounts are litres and contents grams per litre: the product is grams.
        double x = a * c * e;
        return basis->solid ? x : x / 1000;
    }

    // Calcium from the calcium slot (`named`: it holds a fertiliser).
    void calcium(const StepFertilizer& f, bool named);
    // What nitrogen, phosphorus and potassium the slots still supply after the calcium fertiliser
    // and the alkali agent.
    void after_calcium(double agent_N, double agent_P);
    // The precise kind: one fertiliser per nutrient. `potassium` ends the three: amounts to
    // 0.001, equal fertilisers folded, the magnesium they bring.
    void nitrogen(const StepFertilizer& f);
    void phosphorus(const StepFertilizer& f);
    void potassium(const StepFertilizer& f);
    // The quick kind: one compound, 70 % of its largest amount, in the nitrogen slot.
    void compound(const StepFertilizer& f);
    void magnesium(const StepFertilizer& f);
    // What the nitrogen, phosphorus, potassium or magnesium slot has to supply once the slots
    // planned before it have stepped (before its own step), and the use efficiency its amount is
    // divided by.
    double still_needed(Nutrient n) const;
    double efficiency(Nutrient n) const;
    // What is left of a need after the soil and the five slots; before the magnesium slot's.
    double net_of(Nutrient n) const;
    double before_magnesium(Nutrient n) const;
    // Sulphur, the trace elements and the 特种肥料's element, each at a use efficiency of 0.5.
    ElementAmounts elements(const ElementSlots& slots);

  private:
    double amount(double q, double e, double c, std::size_t slot, const char* nutrient,
                  const char* efficiency);
};

}  // namespace sendrilo
