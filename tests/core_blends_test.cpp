/*
 * Checks the choice of blended fertiliser grades for plots, from a plot's nutrient need through to
 * the saved design and the text in its document. Small helpers build designs and random plots and
 * recompute what an assignment supplies, so results are held against hand-worked figures or an
 * exhaustive search written here. Later tests check the least-cost mixture of materials for a
 * grade, tie a plot's need to the formula plan, and follow designs through saving, undo, lookup by
 * county and batch documents. Random inputs come from fixed seeds, so a failure can be repeated.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/databank/data_bank.h"
#include "core/formula/blend_recipe.h"
#include "core/formula/batch_formula.h"
#include "core/formula/blends.h"
#include "core/model/fertilizer_form.h"
#include "engine_fixture.h"

using namespace sendrilo;

namespace {

// Contents are percentages in the order N, P₂O₅, K₂O: 6 kg of this gives 6 × 46 / 100 = 2.76 kg N
// and nothing else.
const TopDressing kUrea{"尿素", {46, 0, 0}};

// With `top` left out the design has no topdressing, and the grades alone must meet the whole
// need.
BlendDesign design_of(std::vector<BlendGrade> grades, std::optional<TopDressing> top = {}) {
    BlendDesign d;
    d.grades = std::move(grades);
    d.topdress = std::move(top);
    return d;
}

// The generator is taken by reference, so a second call goes on with the random stream and gives
// different plots. Needs of N and P₂O₅ start above zero; K₂O is exactly zero at i = 3, 10, 17 and
// so on, the case in which a grade without potassium can serve.
std::vector<PlotNeed> random_plots(std::mt19937& rng, int n) {
    std::uniform_real_distribution<double> N(1.0, 9.0), P(0.5, 7.0), K(0.0, 8.0), A(0.5, 6.0);
    std::vector<PlotNeed> plots;
    for (int i = 0; i < n; ++i) {
        // Some plots need no potassium at all.
        const double k = i % 7 == 3 ? 0.0 : K(rng);
        // The index doubles as the plot's number; the area drawn by A weights the plot in the
        // totals.
        plots.push_back({static_cast<std::size_t>(i), A(rng), true, {N(rng), P(rng), k}});
    }
    return plots;
}

// Nutrient 0 is N, 1 is P₂O₅, 2 is K₂O. Rates are kg and contents percent, hence the division: 35
// kg of 13-15-17 supplies 35 × 13 / 100 = 4.55 kg N. The grade must be a valid index, so callers
// rule out -1 first.
double supplied(const BlendDesign& d, const BlendAssignment& a, int nutrient) {
    const BlendGrade& g = d.grades[a.grade];
    const int gp[] = {g.N, g.P2O5, g.K2O};
    double t[] = {0, 0, 0};
    if (d.topdress) {
        t[0] = d.topdress->content_percent.N;
        t[1] = d.topdress->content_percent.P2O5;
        t[2] = d.topdress->content_percent.K2O;
    }
    return (a.rate * gp[nutrient] + a.topdress_rate * t[nutrient]) / 100;
}

// Expects one assignment per plot, in the plots' order. The ASSERT stops a grade of -1 from being
// used as an index; it leaves only this helper, and the calling test runs on.
void expect_never_short(const BlendResult& r, const std::vector<PlotNeed>& plots) {
    for (std::size_t i = 0; i < plots.size(); ++i) {
        const BlendAssignment& a = r.assignments[i];
        ASSERT_GE(a.grade, 0);
        const double need[] = {plots[i].need.N, plots[i].need.P2O5, plots[i].need.K2O};
        for (int n = 0; n < 3; ++n) EXPECT_GE(supplied(r.design, a, n), need[n] - 1e-9) << i;
    }
}

}  // namespace

// Worked by hand: 13-15-17 on three plots, one needing no K₂O; then with urea at flowering.
TEST(Blends, ThreePlotsOnTheNationalGradeByHand) {
    const std::vector<PlotNeed> plots = {{0, 2, true, {3.1, 4.6, 5.9}},
                                         {1, 1, true, {5.2, 3.0, 2.0}},
                                         {2, 3, true, {2.0, 3.0, 0.0}}};
    BlendResult r = assign_all(design_of({kNationalGrade}), plots);
    // 5.9 / 17 % = 34.7 kg -> 35.0; 5.2 / 13 % = 40.0 exactly; 3.0 / 15 % = 20.0.
    EXPECT_DOUBLE_EQ(r.assignments[0].rate, 35.0);
    // Here nitrogen decides: K₂O would ask 2.0 / 17 % = 11.8 kg and P₂O₅ 20 kg. The rate is the
    // largest of the three, and one already on the 0.5 kg grid is not raised a further step.
    EXPECT_DOUBLE_EQ(r.assignments[1].rate, 40.0);
    EXPECT_DOUBLE_EQ(r.assignments[2].rate, 20.0);
    EXPECT_NEAR(r.assignments[0].excess, 2.15, 1e-9);  // 4.55 + 5.25 + 5.95 − 13.6
    // 40 kg at 45 % total nutrients is 18.0 kg, against a need of 5.2 + 3.0 + 2.0 = 10.2.
    EXPECT_NEAR(r.assignments[1].excess, 7.8, 1e-9);
    EXPECT_NEAR(r.assignments[2].excess, 4.0, 1e-9);  // the 3.4 kg K₂O it does not need
    // Totals are weighted by area, the second value of each plot: 2 × 13.6 + 1 × 10.2 + 3 × 5.0 =
    // 52.4. The excess likewise: 2 × 2.15 + 7.8 + 3 × 4.0 = 24.1.
    EXPECT_NEAR(r.need_total, 52.4, 1e-9);
    EXPECT_NEAR(r.excess_total, 24.1, 1e-9);

    r = assign_all(design_of({kNationalGrade}, kUrea), plots);
    // Plot 2: P₂O₅ and K₂O ask 20 kg of the blend (2.6 N), urea the other 2.6 N: 5.65 -> 6.0.
    EXPECT_DOUBLE_EQ(r.assignments[1].rate, 20.0);
    EXPECT_DOUBLE_EQ(r.assignments[1].topdress_rate, 6.0);
    // 20 kg of blend brings 9.0 kg of nutrients and 6 kg of urea 2.76, so the excess falls from
    // 7.8 to 1.56.
    EXPECT_NEAR(r.assignments[1].excess, 9.0 + 2.76 - 10.2, 1e-9);
    EXPECT_EQ(blend_scheme_text(design_of({{13, 15, 17, true}}, kUrea), plots[1].need),
              "配方肥方案：13-15-17（无氯）20 公斤/亩作底肥；开花下针期追施尿素 6 公斤/亩");
    expect_never_short(r, plots);

    // A grade lacking K₂O cannot serve a plot that needs it.
    EXPECT_EQ(assign_blend(design_of({{20, 20, 0, false}}), plots[0].need).grade, -1);
    // The same grade serves the plot whose K₂O need is zero; 0 is its index in the design, -1
    // means no grade fits.
    EXPECT_EQ(assign_blend(design_of({{20, 20, 0, false}}), plots[2].need).grade, 0);
}

// For given grades the assignment is the best of every grade and every rate on the 0.5 kg grid.
TEST(Blends, AssignmentIsTheBestOfEveryGradeAndRate) {
    std::mt19937 rng(7);
    // 15-0-20 can serve none of these plots: each needs at least 0.5 kg P₂O₅ and neither
    // topdressing carries any. It checks that an unusable grade is passed over.
    const std::vector<BlendGrade> grades = {{13, 15, 17}, {20, 10, 10}, {8, 16, 21}, {15, 0, 20}};
    // Carries two nutrients, so its rate cannot be settled from nitrogen alone, as it can with
    // urea.
    const TopDressing nk{"氮钾追肥", {16, 0, 20}};
    for (const auto& top : {std::optional<TopDressing>{}, std::optional<TopDressing>{kUrea},
                            std::optional<TopDressing>{nk}}) {
        const BlendDesign d = design_of(grades, top);
        for (const PlotNeed& p : random_plots(rng, 60)) {
            double best = 1e18;
            // 120 kg is enough for the three grades that carry all nutrients: the heaviest demand
            // is N 9.0 from 8-16-21, 9.0 / 8 % = 112.5 kg. Higher rates would only add excess.
            for (const BlendGrade& g : grades)
                for (double r = 0; r <= 120; r += 0.5)
                    for (double s = 0; s <= (top ? 40 : 0); s += 0.5) {
                        // Grade index 0, because the design built next holds only the grade being
                        // tried.
                        BlendAssignment a{0, r, s, 0};
                        BlendDesign one = design_of({g}, top);
                        // The small allowance keeps a rate that meets the need exactly, such as 40
                        // kg × 13 % = 5.2, from failing through rounding.
                        bool met = supplied(one, a, 0) >= p.need.N - 1e-9 &&
                                   supplied(one, a, 1) >= p.need.P2O5 - 1e-9 &&
                                   supplied(one, a, 2) >= p.need.K2O - 1e-9;
                        if (met)
                            best = std::min(best, supplied(one, a, 0) + supplied(one, a, 1) +
                                                      supplied(one, a, 2) - p.need.total());
                    }
            // Only the excess is compared, not grade and rates, since different choices may tie.
            const BlendAssignment a = assign_blend(d, p.need);
            ASSERT_GE(a.grade, 0);
            EXPECT_NEAR(a.excess, best, 1e-9);
        }
    }
}

// k = 1 gives the best grade within the limits: tried against every whole-percent grade.
TEST(Blends, SingleGradeIsTheBestAllowed) {
    std::mt19937 rng(11);
    for (const auto& top : {std::optional<TopDressing>{}, std::optional<TopDressing>{kUrea}}) {
        const std::vector<PlotNeed> plots = random_plots(rng, 25);
        BlendSettings s;
        s.k = 1;
        s.topdress = top;
        const BlendResult r = design_blends(plots, s, {}, 2);
        ASSERT_EQ(r.design.grades.size(), 1u);
        double best = 1e18;
        for (const BlendGrade& g : allowed_grades(s)) {
            const BlendResult one = assign_all(design_of({g}, top), plots);
            // A grade that leaves a plot unserved is no candidate, however small its excess.
            if (one.unmet == 0) best = std::min(best, one.excess_total);
        }
        EXPECT_NEAR(r.excess_total, best, 1e-7);
        EXPECT_EQ(r.unmet, 0u);
    }
}

// Several grades: within the limits, the fixed one kept, never short, better than one grade.
TEST(Blends, SeveralGradesKeepTheRules) {
    std::mt19937 rng(3);
    const std::vector<PlotNeed> plots = random_plots(rng, 400);
    BlendSettings s;
    s.k = 4;
    // The fixed grade counts towards k, so three of the four grades are left to design.
    s.fixed = {kNationalGrade};
    s.chloride_free = true;
    const BlendResult r = design_blends(plots, s, {}, 2);
    ASSERT_EQ(r.design.grades.size(), 4u);
    EXPECT_TRUE(r.design.grades[0].same_nutrients(kNationalGrade));
    // Starts at 1 because the fixed grade at index 0 is kept as given and need not follow the
    // chloride and total limits.
    for (std::size_t i = 1; i < r.design.grades.size(); ++i) {
        const BlendGrade& g = r.design.grades[i];
        EXPECT_TRUE(g.chloride_free);
        EXPECT_GE(g.total(), 25);
        EXPECT_LE(g.total(), 45);
        // A nutrient is either absent or at least 4 %; 1 to 3 % is not allowed.
        for (int v : {g.N, g.P2O5, g.K2O}) EXPECT_TRUE(v == 0 || v >= 4) << grade_text(g);
        for (std::size_t j = 0; j < i; ++j) EXPECT_FALSE(g.same_nutrients(r.design.grades[j]));
    }
    expect_never_short(r, plots);
    // The fixed grade is cleared as well, otherwise it would take the only place and nothing would
    // be designed to compare with.
    BlendSettings one = s;
    one.k = 1;
    one.fixed.clear();
    EXPECT_LT(r.excess_total, design_blends(plots, one, {}, 2).excess_total);
    EXPECT_LT(r.excess_total, assign_all(design_of({kNationalGrade}), plots).excess_total * 0.8);

    // Cancelled at once: nothing designed beyond the fixed grade.
    const BlendResult c = design_blends(plots, s, [](double) { return false; }, 2);
    // The callback's false is the request to stop; the result reports it in this flag.
    EXPECT_TRUE(c.cancelled);
}

TEST(Blends, GradeTexts) {
    EXPECT_EQ(read_grade("13-15-17"), (BlendGrade{13, 15, 17, false}));
    // The full-width dash is read like the plain hyphen.
    EXPECT_EQ(read_grade("15－0－20"), (BlendGrade{15, 0, 20, false}));
    // Rejected are too few or too many parts, a decimal, letters, 60-30-20 whose total is 110 %,
    // and a grade without nutrients.
    for (const char* bad : {"13-15", "13-15-17-1", "13.5-15-17", "a-b-c", "60-30-20", "0-0-0", ""})
        EXPECT_FALSE(read_grade(bad)) << bad;
    EXPECT_EQ(grade_text({13, 15, 17, true}, true), "13-15-17（无氯）");
}

// The recipe is the least-cost vertex of the mixtures and carries the grade exactly.
TEST(BlendRecipe, LeastCostAndExactNutrients) {
    // Each material has a name, its contents in percent, a price per kg and whether it carries
    // chloride.
    const std::vector<RecipeMaterial> m = {{"尿素", {46, 0, 0}, 2.4, false},
                                           {"磷酸一铵", {11, 52, 0}, 3.6, false},
                                           {"过磷酸钙", {0, 16, 0}, 0.9, false},
                                           {"硫酸钾", {0, 0, 50}, 4.2, false},
                                           {"氯化钾", {0, 0, 60}, 3.0, true}};
    for (const BlendGrade g : {BlendGrade{13, 15, 17}, BlendGrade{20, 10, 10}, BlendGrade{8, 12, 25}}) {
        const BlendRecipe r = blend_recipe(g, m);
        ASSERT_TRUE(r.ok) << r.why;
        // Starting from the filler lets the sum of all lines be checked against the full tonne.
        double n[3] = {0, 0, 0}, kg = r.filler_kg;
        for (const RecipeLine& l : r.lines) {
            for (const RecipeMaterial& x : m)
                if (x.name == l.name) {
                    n[0] += l.kg * x.content_percent.N / 100;
                    n[1] += l.kg * x.content_percent.P2O5 / 100;
                    n[2] += l.kg * x.content_percent.K2O / 100;
                }
            kg += l.kg;
        }
        // A tonne at 13 % holds 130 kg, hence percent × 10.
        EXPECT_NEAR(n[0], 10.0 * g.N, 1e-6);
        EXPECT_NEAR(n[1], 10.0 * g.P2O5, 1e-6);
        EXPECT_NEAR(n[2], 10.0 * g.K2O, 1e-6);
        EXPECT_NEAR(kg, 1000, 1e-6);
        // Every basic solution: three materials meeting the three nutrients, or four filling
        // the tonne as well.
        double best = 1e18;
        const std::size_t M = m.size();
        for (unsigned mask = 1; mask < (1u << M); ++mask) {
            std::vector<std::size_t> used;
            for (std::size_t j = 0; j < M; ++j)
                if (mask & (1u << j)) used.push_back(j);
            // Three nutrient equations and the limit of 1000 kg leave at most four materials in a
            // cheapest mixture. With three, filler takes up the rest; with four there is none.
            // Mixtures of fewer materials appear as sets in which some amount is zero. Five
            // materials give 10 + 5 sets.
            if (used.size() != 3 && used.size() != 4) continue;
            const std::size_t n = used.size();
            std::vector<std::vector<double>> A(n, std::vector<double>(n + 1, 0));
            for (std::size_t i = 0; i < n; ++i) {
                for (std::size_t j = 0; j < n; ++j) {
                    const NutrientNeed& p = m[used[j]].content_percent;
                    // Row 3 exists only for sets of four: its ones and the 1000 on the right make
                    // the amounts sum to the tonne.
                    A[i][j] = i == 3 ? 1 : (i == 0 ? p.N : i == 1 ? p.P2O5 : p.K2O) / 100;
                }
                A[i][n] = i == 3 ? 1000 : 10.0 * (i == 0 ? g.N : i == 1 ? g.P2O5 : g.K2O);
            }
            bool singular = false;
            // Gauss-Jordan elimination with the largest pivot of the column. Clearing above and
            // below the pivot leaves a diagonal, so no back substitution is needed.
            for (std::size_t col = 0; col < n && !singular; ++col) {
                std::size_t piv = col;
                for (std::size_t i = col + 1; i < n; ++i)
                    if (std::fabs(A[i][col]) > std::fabs(A[piv][col])) piv = i;
                // Sets that cannot fix three nutrients end here, such as the three materials
                // without K₂O, whose potassium row is all zeros.
                if (std::fabs(A[piv][col]) < 1e-12) {
                    singular = true;
                    break;
                }
                std::swap(A[piv], A[col]);
                for (std::size_t i = 0; i < n; ++i)
                    if (i != col) {
                        // Taken before the inner loop, whose first step overwrites A[i][col].
                        const double f = A[i][col] / A[col][col];
                        for (std::size_t j = col; j <= n; ++j) A[i][j] -= f * A[col][j];
                    }
            }
            if (singular) continue;
            double cost = 0, total = 0;
            bool ok = true;
            for (std::size_t j = 0; j < n; ++j) {
                const double v = A[j][n] / A[j][j];
                // A negative amount is no mixture; the allowance keeps a zero that rounding pushed
                // slightly below.
                ok &= v >= -1e-9;
                cost += v * m[used[j]].price;
                total += v;
            }
            // The part short of 1000 kg is filler, which adds nothing to the cost.
            if (ok && total <= 1000 + 1e-6) best = std::min(best, cost);
        }
        EXPECT_NEAR(r.cost, best, 1e-6) << grade_text(g);
    }
    // Chloride-free: the cheaper 氯化钾 is not among the materials.
    const BlendRecipe free = blend_recipe({13, 15, 17, true}, {m[0], m[1], m[2], m[3]});
    ASSERT_TRUE(free.ok);
    for (const RecipeLine& l : free.lines) EXPECT_NE(l.name, "氯化钾");

    // Unreachable: no potassium material; and 40 % K₂O with 50 % materials and 45 % N beside.
    const BlendRecipe no_k = blend_recipe({13, 15, 17, true}, {m[0], m[1], m[2]});
    EXPECT_FALSE(no_k.ok);
    EXPECT_EQ(no_k.why, "13-15-17（无氯）：已定价的无氯原料无法达到K₂O含量。");
    // Each nutrient is reachable alone but not together: 200 kg N takes 434.8 kg of 尿素 and 400 kg
    // K₂O takes 800 kg of 硫酸钾, 1234.8 kg for one tonne.
    const BlendRecipe dense = blend_recipe({20, 0, 40, false}, {m[0], m[3]});
    EXPECT_FALSE(dense.ok);
    EXPECT_NE(dense.why.find("同时达到"), std::string::npos) << dense.why;
}

// A plot's need is what the precise formula's straight fertilisers supply, before efficiencies.
TEST(Blends, PlotNeedIsTheFormulasOwn) {
    DataBank bank(sendrilo::testing::engine_bank());
    const SoilRecord plot = soil_record((*bank.records())[0]);
    FormulaRequest r;
    r.目标产量 = 450;
    r.choice = 默认肥料(bank.content(), "花生", r.养分含量, choice_soil(bank.content(), "花生", plot));
    // Straight fertilisers each bring just one of N, P₂O₅ and K₂O, so no row's amount is reduced
    // by what another brings and each can be turned back into its nutrient.
    for (auto [n, name] : {std::pair{Nutrient::N, "尿素"}, {Nutrient::P, "过磷酸钙"}, {Nutrient::K, "硫酸钾"}})
        pick_fertilizer(r.choice, panel_index(n), name,
                        catalogue_content_text(bank.content(), name, r.养分含量));
    r.人工选择 = true;
    const auto need = plot_need(plot, r, bank.content());
    ASSERT_TRUE(need);
    const FormulaPlan plan = 计算施肥配方(formula_inputs(plot, r, bank.content()),
                                          *bank.catalogue(r.养分含量));
    ASSERT_FALSE(plan.stop);
    // A nutrient without a row counts as zero, the amount the plan gives it.
    auto row = [&](Nutrient n) {
        for (const PlanRow& p : plan.rows)
            if (p.nutrient == n) return p.每公顷用量;
        return 0.0;
    };
    // Amounts per hectare × content = the pure nutrient; per mu is a fifteenth.
    EXPECT_NEAR(need->N, row(Nutrient::N) * 0.46 / 15, 1e-4);
    EXPECT_NEAR(need->P2O5, row(Nutrient::P) * 0.16 / 15, 1e-4);
    EXPECT_NEAR(need->K2O, row(Nutrient::K) * 0.50 / 15, 1e-4);
    // Keeps the comparison above from passing with zero on both sides.
    EXPECT_GT(need->N, 0);

    SoilRecord missing = plot;
    // A missing soil value must give no need at all and a reason, not a need of zero potassium.
    missing.养分[Nutrient::K] = {};
    std::string why;
    EXPECT_FALSE(plot_need(missing, r, bank.content(), &why));
    EXPECT_NE(why.find("缺少化验值"), std::string::npos);
}

// Saved under a name through the data bank's undoable edit; the newest design of the county.
TEST(Blends, SavedDesignsByCountyAndDate) {
    DataBank bank(sendrilo::testing::engine_bank());
    BlendDesign d = design_of({{13, 15, 17, true}, {18, 8, 14, true}}, kUrea);
    d.name = "莒南县花生2026";
    d.date = "2026-12-01";
    d.scope = "县=莒南县";
    d.chloride_free = true;
    bank.save_blend_design(blend_design_json(d));
    bank.settle();
    BlendDesign newer = d;
    // Differs from `d` in topdressing and chloride flags as well as name and date, so the full
    // comparison below tells the two apart and shows that these fields survive being stored.
    newer.name = "莒南县花生2027";
    newer.date = "2027-01-03";
    newer.topdress.reset();
    newer.chloride_free = false;
    for (BlendGrade& g : newer.grades) g.chloride_free = false;
    bank.save_blend_design(blend_design_json(newer));
    bank.settle();
    BlendDesign other = d;
    other.name = "别县";
    // The latest date of the three: a lookup that went by date alone, or matched part of the
    // county's name, would return this one.
    other.date = "2027-02-01";
    other.scope = "县=莒南";  // not 莒南县: compared whole
    bank.save_blend_design(blend_design_json(other));
    bank.settle();

    EXPECT_EQ(saved_designs(bank.content()), (std::vector<BlendDesign>{d, newer, other}));
    const SoilRecord plot = soil_record((*bank.records())[0]);
    const BlendDesign* found = saved_design_for(bank.content(), plot);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, newer);
    // Saving under the same name replaces; undo brings the one before back.
    bank.undo();
    // Two undos take back `other` and then `newer`, leaving only `d` for this county.
    bank.undo();
    found = saved_design_for(bank.content(), plot);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, d);
    // The save of `d` is still there to undo.
    EXPECT_EQ(bank.undo_name(), "保存区域配方");
    SoilRecord elsewhere = plot;
    // Element 2 of the place is the county, the part the scope names.
    elsewhere.地点[2] = "沂南县";
    EXPECT_FALSE(saved_design_for(bank.content(), elsewhere));
    EXPECT_TRUE(scope_holds("", elsewhere));
}

// The formula documents of the plots a saved design holds carry its scheme; the others none.
TEST(Blends, DocumentsOfTheCountyCarryTheScheme) {
    DataBank bank(sendrilo::testing::engine_bank());
    BlendDesign d = design_of({{13, 15, 17, true}}, kUrea);
    d.name = "莒南县";
    d.date = "2027-01-03";
    d.scope = "县=莒南县";
    d.chloride_free = true;
    bank.save_blend_design(blend_design_json(d));
    const BankContent& content = bank.content();
    // Run for each plot, so every record gets the default fertilisers for its own crop and soil.
    const PlotRequest request = [&](SoilRecord& record) {
        FormulaRequest r;
        r.目标产量 = 450;
        r.choice = 默认肥料(content, r.作物, r.养分含量, choice_soil(content, r.作物, record));
        return r;
    };
    std::vector<std::size_t> all(bank.records()->size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    std::vector<std::pair<std::string, std::string>> schemes;  // county, scheme
    批量配方(content, all, request, [&](const BatchPlot& plot, const FormulaDocument* doc) {
        // Plots without a document arrive as null and are skipped. The index leads back to the
        // record for the county.
        if (doc) schemes.push_back({soil_record((*bank.records())[plot.index]).地点[2], doc->配方肥方案});
        return std::string();
    });
    // Without this, a batch that produced no document would pass the loop below unchecked.
    ASSERT_FALSE(schemes.empty());
    bool county_seen = false;
    for (const auto& [county, scheme] : schemes) {
        if (county != "莒南县") {
            EXPECT_EQ(scheme, "");
            continue;
        }
        county_seen = true;
        // rfind from position 0 tests for a prefix. The rates depend on each plot, so only the
        // fixed parts of the text are compared.
        EXPECT_EQ(scheme.rfind("配方肥方案：13-15-17（无氯）", 0), 0u) << scheme;
        EXPECT_NE(scheme.find(" 公斤/亩作底肥"), std::string::npos) << scheme;
    }
    // Ensures the scheme was really checked on at least one plot of the county.
    EXPECT_TRUE(county_seen);
}
