#pragma once
// A county's few compound blends (区域配方): from each plot's need of pure N, P₂O₅ and K₂O, a
// few grades in whole percent, and for each plot one grade and a rate (0.5 kg steps) that is
// never short of its need, with an optional top-dressing. What is minimised is the excess:
// Σ area × (supplied − need) over the three nutrients.

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/formula/formula_document.h"
#include "core/formula/formula_request.h"
#include "core/model/bank_content.h"
#include "core/model/soil_record.h"

namespace sendrilo {

// Pure nutrients, kg per mu (or percent, for contents).
struct NutrientNeed {
    double N = 0, P2O5 = 0, K2O = 0;
    double total() const { return N + P2O5 + K2O; }
    bool operator==(const NutrientNeed&) const = default;
};

struct PlotNeed {
    std::size_t record = 0;  // position in "土壤养分"
    double area = 1;         // 亩
    bool area_given = false; // false: the plot has no 面积 and counts as 1 亩
    NutrientNeed need;
};

// A compound fertiliser's grade N-P₂O₅-K₂O in whole percent.
struct BlendGrade {
    int N = 0, P2O5 = 0, K2O = 0;
    bool chloride_free = false;
    int total() const { return N + P2O5 + K2O; }
    bool same_nutrients(const BlendGrade& o) const {
        return N == o.N && P2O5 == o.P2O5 && K2O == o.K2O;
    }
    bool operator==(const BlendGrade&) const = default;
};

// "13-15-17"; with `chloride` "13-15-17（无氯）" when chloride-free.
std::string grade_text(const BlendGrade& grade, bool chloride = false);
// Reads "13-15-17" (also with full-width digits or "—"); nothing when it does not read as three
// whole percentages of at most 100 together.
std::optional<BlendGrade> read_grade(const std::string& text);

// A product given after the blend (尿素, or an N-K grade), its contents in percent.
struct TopDressing {
    std::string name;
    NutrientNeed content_percent;
    bool operator==(const TopDressing&) const = default;
};

// A design: its grades (fixed and designed) and the top-dressing, as saved under a name.
struct BlendDesign {
    std::string name, date, scope;  // scope: the where-filter, e.g. "县=正阳县"; "" for all
    std::vector<BlendGrade> grades;
    std::optional<TopDressing> topdress;
    bool chloride_free = false;
    bool operator==(const BlendDesign&) const = default;
};

// One plot's grade (its position in the design, -1 when none can meet the need), rates in
// kg per mu and the excess in kg per mu.
struct BlendAssignment {
    int grade = -1;
    double rate = 0;
    double topdress_rate = 0;
    double excess = 0;
};

// The best grade and rates for a need: least excess, never short; the earlier grade on a tie.
BlendAssignment assign_blend(const BlendDesign& design, const NutrientNeed& need);

// What the designer is asked for.
struct BlendSettings {
    int k = 4;                          // grades in all, fixed ones included (1 to 8)
    int total_min = 25, total_max = 45; // percent, for the designed grades
    std::vector<BlendGrade> fixed;
    std::optional<TopDressing> topdress;
    bool chloride_free = false;
};
inline constexpr int kMinDeclared = 4;  // a declared nutrient is at least 4 %, or absent
inline constexpr int kMaxGrades = 8;

// Every whole-percent grade the settings allow a designed grade to take.
std::vector<BlendGrade> allowed_grades(const BlendSettings& settings);

// Called now and then with a fraction done; false cancels.
using BlendProgress = std::function<bool(double done)>;

struct BlendResult {
    BlendDesign design;
    std::vector<BlendAssignment> assignments;  // one per plot, in order
    double need_total = 0;    // Σ area × need, kg
    double excess_total = 0;  // Σ area × excess, kg
    std::size_t unmet = 0;    // plots no grade can meet (never counted in the excess)
    bool cancelled = false;
    double excess_fraction() const { return need_total > 0 ? excess_total / need_total : 0; }
};

// Each plot's best grade of `design`, and the totals.
BlendResult assign_all(const BlendDesign& design, const std::vector<PlotNeed>& plots);

// Designs k grades for the plots: k = 1 (with no fixed grade) the best grade allowed; more by
// clustering the needs' proportions, then local search over whole-percent grades. Uses up to
// `threads` threads (0: as many as the machine has).
BlendResult design_blends(const std::vector<PlotNeed>& plots, const BlendSettings& settings,
                          const BlendProgress& progress = {}, unsigned threads = 0);

// The national single grade the designs are compared with.
inline const BlendGrade kNationalGrade{13, 15, 17, false};

// ---- A plot's need ----

// The pure N, P₂O₅ and K₂O per mu that the precise formula still has to supply for the plot with
// the request's choice, after the soil, the rhizobia share, the calcium fertiliser and the alkali
// agent, divided by the use efficiencies: before N, P and K fertilisers are chosen. Nothing when
// the formula stops, or a soil value of N, P or K has no result; `why` then says why.
std::optional<NutrientNeed> plot_need(const SoilRecord& record, const FormulaRequest& request,
                                      const BankContent& bank, std::string* why = nullptr);

// The record's 面积 in 亩 when it reads as a positive number.
std::optional<double> plot_area(const SoilRecord& record);

// ---- Saved designs: "区域配方" in the data bank ----

// A design's stored form and back; nothing when it does not read (no name or no grade).
Json blend_design_json(const BlendDesign& design);
std::optional<BlendDesign> blend_design(const Json& stored);
// The saved designs in stored order (those that read).
std::vector<BlendDesign> saved_designs(const BankContent& bank);
// Whether a scope such as "县=正阳县" or "县=正阳县,乡=皮店乡" holds the record: each level's
// text compared whole; "" holds every record.
bool scope_holds(const std::string& scope, const SoilRecord& record);
// Whether a scope text reads: "" or "级别=地名" parts (levels 省 … 地块) joined by ",".
bool scope_valid(const std::string& scope);
// The location levels all the records at `positions` share, from 省 down to the first that
// differs, as a scope ("省=河南省,市=驻马店市,县=正阳县"); "" when they share none.
std::string common_scope(const BankContent& bank, const std::vector<std::size_t>& positions);
// The newest saved design (by date, then the later saved) whose scope holds the record.
const BlendDesign* saved_design_for(const BankContent& bank, const SoilRecord& record);
// The same over a list read once (for many records).
const BlendDesign* saved_design_for(const std::vector<BlendDesign>& designs,
                                    const SoilRecord& record);

// The need from a precise formula already run for the record (`start` as that run left it):
// the same as plot_need, without running it again.
std::optional<NutrientNeed> need_of_plan(const SoilRecord& record, const FormulaPlan& plan,
                                         const std::optional<PlanStart>& start,
                                         std::string* why = nullptr);

// The plot's grade and rates under a design; nothing when no grade can meet the need.
std::optional<PlotBlend> plot_blend(const BlendDesign& design, const NutrientNeed& need);

// The blend of the newest design saved for the record, from its need under `request`; nothing
// when no design holds it or its need cannot be computed. Given the plan and start of the
// formula just run under `request`, a precise run's need is taken from them, not run again.
struct PlanRun {
    const FormulaPlan& plan;
    const std::optional<PlanStart>& start;
};
std::optional<PlotBlend> saved_blend_for(const BankContent& bank, const SoilRecord& record,
                                         const FormulaRequest& request,
                                         std::optional<PlanRun> done = std::nullopt);

// The second scheme of the record's formula document (saved_blend_for as text); "" when none.
std::string blend_scheme_for(const BankContent& bank, const SoilRecord& record,
                             const FormulaRequest& request);

// A rate as the farmer reads it: "38.5", "5".
std::string rate_text(double rate);

// The formula document's second scheme for the plot's need under a design, e.g.
// "配方肥方案：13-15-17（无氯）38.5 公斤/亩作底肥；开花下针期追施尿素 5 公斤/亩"; "" when no grade
// of the design can meet it.
std::string blend_scheme_text(const BlendDesign& design, const NutrientNeed& need);
std::string blend_scheme_text(const PlotBlend& blend);

}  // namespace sendrilo
