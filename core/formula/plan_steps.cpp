/*
 * Works out how much of each chosen fertiliser a plot gets by dividing what is still needed by use
 * efficiency times content. PlanSteps carries needs and amounts from step to step, so the order
 * matters: calcium, after_calcium, then either nitrogen, phosphorus and potassium or the one
 * compound, then magnesium, then elements. Later steps subtract what the earlier fertilisers bring
 * along. A need with nothing to divide by is noted in `stop`, and the steps run on.
 */
#include "core/formula/plan_steps.h"

#include <algorithm>

#include "core/model/number_text.h"
#include "core/model/panel_slot.h"
#include "core/model/soil_values.h"

namespace sendrilo {

namespace {

using namespace slots;

}  // namespace

// A default StepFertilizer points here, so of() has a vector to read in a slot that no step has
// filled.
const ContentVector StepFertilizer::kNoContent{};

double PlanSteps::amount(double q, double e, double c, std::size_t slot, const char* nutrient,
                         const char* efficiency) {
    // For example, q 60 at efficiency 0.4 and content 0.5 gives 60 / 0.2 = 300 kg of a solid.
    if (auto a = step_amount(q, e, c, basis->solid)) return *a;
    // Only the first failure is kept; the 0 returned lets the remaining steps finish with usable
    // numbers.
    if (!stop) stop = StepStop{slot, q, e, c, nutrient, efficiency};
    return 0;
}

void PlanSteps::calcium(const StepFertilizer& f, bool named) {
    // Stored even when no amount follows, because potassium and magnesium compare its id with the
    // other slots.
    钙 = f;
    if (named && basis->supply[Nutrient::Ca] < basis->need[Nutrient::Ca])
        amount_Ca = amount(basis->need[Nutrient::Ca] - basis->supply[Nutrient::Ca],
                           basis->钙肥利用率, f.of(Nutrient::Ca), 钙肥, "Ca", "钙肥利用率");
}

void PlanSteps::after_calcium(double agent_N, double agent_P) {
    // The needs are reduced in place, so a second call would subtract soil and calcium twice.
    need_N = need_N - basis->supply[Nutrient::N] - agent_N -
             carried(amount_Ca, 钙.of(Nutrient::N), basis->氮肥利用率);
    need_P = need_P - basis->supply[Nutrient::P] -
             carried(amount_Ca, 钙.of(Nutrient::P), basis->磷肥利用率) - agent_P;
    need_K = need_K - basis->supply[Nutrient::K] -
             carried(amount_Ca, 钙.of(Nutrient::K), basis->钾肥利用率);
    // Clamped only after all subtractions: a need of 100 less 60 from the soil and 50 from the
    // agent is -10 and becomes 0.
    need_N = std::max(need_N, 0.0);
    need_P = std::max(need_P, 0.0);
    need_K = std::max(need_K, 0.0);
}

void PlanSteps::nitrogen(const StepFertilizer& f) {
    氮 = f;
    amount_N = amount(still_needed(Nutrient::N), basis->氮肥利用率, f.of(Nutrient::N), 氮肥, "N",
                      "氮肥利用率");
    amount_N = std::max(amount_N, 0.0);
}

void PlanSteps::phosphorus(const StepFertilizer& f) {
    磷 = f;
    amount_P = amount(still_needed(Nutrient::P), basis->磷肥利用率, f.of(Nutrient::P), 磷肥, "P₂O₅",
                      "磷肥利用率");
    // The nitrogen fertiliser may bring more phosphorus than is needed, which makes the quotient
    // negative; the surplus must not become a negative amount.
    amount_P = std::max(amount_P, 0.0);
}

void PlanSteps::potassium(const StepFertilizer& f) {
    钾 = f;
    amount_K = amount(still_needed(Nutrient::K), basis->钾肥利用率, f.of(Nutrient::K), 钾肥, "K₂O",
                      "钾肥利用率");
    amount_K = std::max(amount_K, 0.0);
    // Rounding waits until here, so the phosphorus and potassium needs were worked out from
    // unrounded amounts.
    amount_N = round_to(amount_N, 3);
    amount_P = round_to(amount_P, 3);
    amount_K = round_to(amount_K, 3);

    // A fertiliser chosen for more than one nutrient gets one amount.
    auto fold = [](double& into, double& from) {
        // Emptying the source keeps the total unchanged and makes a later fold from the same slot
        // add nothing.
        into = from + into;
        from = 0;
    };
    // Calcium takes its matches first: amounts 100, 20 and 5 of one fertiliser in the calcium,
    // nitrogen and phosphorus slots become 125, 0 and 0.
    if (氮.id == 钙.id) fold(amount_Ca, amount_N);
    if (磷.id == 钙.id) fold(amount_Ca, amount_P);
    if (钾.id == 钙.id) fold(amount_Ca, amount_K);
    if (磷.id == 氮.id) fold(amount_N, amount_P);
    if (钾.id == 磷.id) fold(amount_P, amount_K);
    if (钾.id == 氮.id) fold(amount_N, amount_K);

    // Taken after folding, so a slot folded into calcium brings 0 here and its magnesium is
    // counted once, through amount_Ca.
    Mg_N = carried(amount_N, 氮.of(Nutrient::Mg), basis->钙肥利用率);
    Mg_P = carried(amount_P, 磷.of(Nutrient::Mg), basis->钙肥利用率);
    Mg_K = carried(amount_K, 钾.of(Nutrient::Mg), basis->钙肥利用率);
}

void PlanSteps::compound(const StepFertilizer& f) {
    氮 = 磷 = 钾 = f;
    // All three report the nitrogen slot on a stop, since the compound stands there.
    double for_N = amount(need_N, basis->氮肥利用率, f.of(Nutrient::N), 氮肥, "N", "氮肥利用率");
    double for_P = amount(need_P, basis->磷肥利用率, f.of(Nutrient::P), 氮肥, "P₂O₅", "磷肥利用率");
    double for_K = amount(need_K, basis->钾肥利用率, f.of(Nutrient::K), 氮肥, "K₂O", "钾肥利用率");
    amount_P = for_P;
    amount_K = for_K;
    // Amounts of 500, 300 and 400 for the three nutrients give 0.7 * 500 = 350.
    amount_N = 0.7 * std::max({for_N, for_P, for_K});
    // Only the nitrogen slot's contents count on: the compound stands there alone.
    磷 = 钾 = StepFertilizer{f.id, &StepFertilizer::kNoContent};
    Mg_N = carried(amount_N, f.of(Nutrient::Mg), 0.5);
}

void PlanSteps::magnesium(const StepFertilizer& f) {
    镁 = f;
    // Needs the Mg_ values of the step before, and overwrites the full need with the net one, so
    // it must run once only.
    need_Mg = still_needed(Nutrient::Mg);
    amount_Mg = amount(need_Mg, basis->钙肥利用率, f.of(Nutrient::Mg), 镁肥, "Mg", "钙肥利用率");

    // A magnesium fertiliser chosen for another nutrient is planned as one amount with it;
    // in the quick kind the compound stands in the nitrogen slot.
    double* into = nullptr;
    if (镁.id == 钙.id)
        into = &amount_Ca;
    else if (basis->quick && (镁.id == 磷.id || 镁.id == 氮.id || 镁.id == 钾.id))
        into = &amount_N;
    else if (镁.id == 磷.id)
        into = &amount_P;
    else if (镁.id == 氮.id)
        into = &amount_N;
    else if (镁.id == 钾.id)
        into = &amount_K;
    if (into) {
        *into += amount_Mg;
        // Without this net_of would count the moved amount a second time.
        amount_Mg = 0;
    }
}

double PlanSteps::still_needed(Nutrient n) const {
    switch (n) {
        case Nutrient::N:
            return need_N;
        case Nutrient::P:
            // The calcium fertiliser's share already left need_P and need_K in after_calcium. The
            // result can be negative; the caller's step clamps the amount.
            return need_P - carried(amount_N, 氮.of(Nutrient::P), basis->磷肥利用率);
        case Nutrient::K:
            return need_K - carried(amount_N, 氮.of(Nutrient::K), basis->钾肥利用率) -
                   carried(amount_P, 磷.of(Nutrient::K), basis->钾肥利用率);
        case Nutrient::Mg: {
            // Unlike the other three, need_Mg is still the full need here, so soil and calcium
            // come off now.
            double net = need_Mg - basis->supply[Nutrient::Mg] -
                         carried(amount_Ca, 钙.of(Nutrient::Mg), basis->钙肥利用率) - Mg_N - Mg_P -
                         Mg_K;
            return std::max(net, 0.0);
        }
        default:
            return 0;
    }
}

double PlanSteps::efficiency(Nutrient n) const {
    switch (n) {
        case Nutrient::N:
            return basis->氮肥利用率;
        case Nutrient::P:
            return basis->磷肥利用率;
        case Nutrient::K:
            return basis->钾肥利用率;
        default:
            return basis->钙肥利用率;
    }
}

double PlanSteps::before_magnesium(Nutrient n) const {
    // Starts again from the full need, because the running needs were clamped and cover four
    // nutrients only. Each slot counts at its own efficiency, whatever the nutrient.
    double net = basis->need[n] - basis->supply[n] -
                 carried(amount_Ca, 钙.of(n), basis->钙肥利用率) -
                 carried(amount_N, 氮.of(n), basis->氮肥利用率);
    // In the quick kind amount_P and amount_K are only figures used to size the compound, not
    // fertiliser of their own.
    if (!basis->quick)
        net = net - carried(amount_P, 磷.of(n), basis->磷肥利用率) -
              carried(amount_K, 钾.of(n), basis->钾肥利用率);
    return net;
}

double PlanSteps::net_of(Nutrient n) const {
    return before_magnesium(n) - carried(amount_Mg, 镁.of(n), basis->钙肥利用率);
}

ElementAmounts PlanSteps::elements(const ElementSlots& slots) {
    ElementAmounts out;
    for (std::size_t i = 0; i < kElementSteps.size(); ++i) {
        const ElementStep& e = kElementSteps[i];
        // A surplus becomes 0, so an element that is not needed causes no stop even when its slot
        // has no content.
        double net = std::max(net_of(e.nutrient), 0.0);
        out.amount[i] = amount(net, 0.5, slots.content[i], panel_index(e.nutrient), e.key, nullptr);
    }
    if (slots.special) {
        const bool cobalt = *slots.special == Nutrient::Co;
        double net = net_of(*slots.special);
        if (net > 0)
            out.special = amount(net, 0.5, slots.special_content, panel_index("特种肥料"),
                                 cobalt ? "Co" : "SiO₂", nullptr);
    }
    return out;
}

void set_special_element(ElementSlots& slots, const std::string& crop, const Json& content_map) {
    // A legume whose map lacks cobalt leaves `slots` untouched, so `special` has to be empty
    // beforehand.
    if (!is_legume(crop)) {
        slots.special = Nutrient::Si;
        slots.special_content = content_under(content_map, "SiO₂");
    } else if (content_map.contains("Co")) {
        slots.special = Nutrient::Co;
        slots.special_content = content_under(content_map, "Co");
    }
}

}  // namespace sendrilo
