/*
 * Finds the cheapest mixture of priced fertilisers for one tonne of a blend grade with a GLPK
 * linear programme. recipe_materials reads the candidates from the catalogue; blend_recipe passes
 * a list of them to solve and turns the amounts into lines and filler. When no mixture exists, it
 * solves again with one nutrient's target lifted at a time to find out which one to name in the
 * message. The order N, P₂O₅, K₂O is shared by the names, the row switches and the first three
 * rows of the programme.
 */
#include "core/formula/blend_recipe.h"

#include <glpk.h>

#include <array>
#include <cmath>
#include <memory>

#include "core/formula/fertilizer_price.h"
#include "core/model/fertilizer_content.h"
#include "core/model/number_text.h"

namespace sendrilo {

namespace {

constexpr std::array<const char*, 3> kNutrientNames = {"N", "P₂O₅", "K₂O"};

double of(const NutrientNeed& n, int i) { return i == 0 ? n.N : i == 1 ? n.P2O5 : n.K2O; }
int of(const BlendGrade& g, int i) { return i == 0 ? g.N : i == 1 ? g.P2O5 : g.K2O; }

struct Problem {
    bool feasible = false;
    std::vector<double> x;
    double cost = 0;
};

// min Σ price·x subject to Σ x·content = 10 × grade for each nutrient in `rows` and Σ x ≤ 1000.
Problem solve(const BlendGrade& grade, const std::vector<RecipeMaterial>& m,
              const std::array<bool, 3>& rows) {
    std::unique_ptr<glp_prob, void (*)(glp_prob*)> lp(glp_create_prob(), glp_delete_prob);
    glp_set_obj_dir(lp.get(), GLP_MIN);
    const int n = static_cast<int>(m.size());
    glp_add_rows(lp.get(), 4);
    for (int i = 0; i < 3; ++i) {
        // One percent of a tonne is 10 kg, so 15 % asks for 150 kg of the nutrient.
        const double want = 10.0 * of(grade, i);
        // A switched-off nutrient keeps its row but without bounds, so the row numbers stay the
        // same.
        if (rows[i])
            glp_set_row_bnds(lp.get(), i + 1, GLP_FX, want, want);
        else
            glp_set_row_bnds(lp.get(), i + 1, GLP_FR, 0, 0);
    }
    glp_set_row_bnds(lp.get(), 4, GLP_UP, 0, 1000);
    // GLPK counts from 1 and ignores element 0 of the three arrays, hence the dummy entries here
    // and the size minus one at loading.
    std::vector<int> ia{0}, ja{0};
    std::vector<double> ar{0};
    if (n > 0) glp_add_cols(lp.get(), n);
    for (int j = 0; j < n; ++j) {
        glp_set_col_bnds(lp.get(), j + 1, GLP_LO, 0, 0);
        glp_set_obj_coef(lp.get(), j + 1, m[j].price);
        for (int i = 0; i < 3; ++i) {
            const double c = of(m[j].content_percent, i) / 100;
            if (c == 0) continue;
            ia.push_back(i + 1);
            ja.push_back(j + 1);
            ar.push_back(c);
        }
        ia.push_back(4);
        ja.push_back(j + 1);
        ar.push_back(1);
    }
    Problem out;
    // With no materials, only a grade whose switched-on targets are all zero can be met.
    if (n == 0) {
        out.feasible = !(rows[0] && grade.N > 0) && !(rows[1] && grade.P2O5 > 0) &&
                       !(rows[2] && grade.K2O > 0);
        return out;
    }
    glp_load_matrix(lp.get(), static_cast<int>(ia.size()) - 1, ia.data(), ja.data(), ar.data());
    glp_smcp parm;
    glp_init_smcp(&parm);
    parm.msg_lev = GLP_MSG_OFF;
    if (glp_simplex(lp.get(), &parm) != 0 || glp_get_status(lp.get()) != GLP_OPT) return out;
    out.feasible = true;
    out.cost = glp_get_obj_val(lp.get());
    // Rounding in the solver can leave an amount a hair below zero.
    for (int j = 0; j < n; ++j) out.x.push_back(std::max(0.0, glp_get_col_prim(lp.get(), j + 1)));
    return out;
}

}  // namespace

std::vector<RecipeMaterial> recipe_materials(const BankContent& bank, bool chloride_free) {
    std::vector<RecipeMaterial> out;
    const Json* catalogue = bank.catalogue(kPercentCatalogue);
    if (!catalogue) return out;
    for (auto it = catalogue->begin(); it != catalogue->end(); ++it) {
        if (!it->is_object()) continue;
        auto price = fertilizer_price(bank, kPercentCatalogue, it.key());
        if (!price) continue;
        auto nutrients = it->find("养分");
        if (nutrients == it->end() || !nutrients->is_object()) continue;
        RecipeMaterial m;
        m.name = it.key();
        m.price = *price;
        // A missing or non-numeric content counts as 0.
        auto pct = [&](const char* key) {
            auto v = nutrients->find(key);
            return v != nutrients->end() && v->is_number() ? v->get<double>() : 0.0;
        };
        m.content_percent = {pct("N"), pct("P₂O₅"), pct("K₂O")};
        m.chloride = pct("Cl") > 0;
        if (m.content_percent.total() <= 0 || (chloride_free && m.chloride)) continue;
        out.push_back(std::move(m));
    }
    return out;
}

// The materials must already suit the grade: its chloride flag changes only the wording here,
// while the filtering is done in recipe_materials.
BlendRecipe blend_recipe(const BlendGrade& grade, const std::vector<RecipeMaterial>& materials) {
    glp_term_out(GLP_OFF);
    BlendRecipe r;
    r.grade = grade;
    const Problem p = solve(grade, materials, {true, true, true});
    if (p.feasible) {
        r.ok = true;
        r.cost = p.cost;
        double used = 0;
        for (std::size_t j = 0; j < materials.size(); ++j) {
            // Amounts this small are rounding, not a material to weigh out.
            if (p.x[j] <= 1e-9) continue;
            r.lines.push_back({materials[j].name, p.x[j], materials[j].price});
            used += p.x[j];
        }
        // 850 kg of materials leave 150 kg of filler.
        r.filler_kg = std::max(0.0, 1000 - used);
        return r;
    }
    // Which nutrient stands in the way: one whose target, dropped, lets the rest be met.
    // Two or three such nutrients: together they do not fit in a tonne.
    std::string names;
    int blamed = 0;
    for (int i = 0; i < 3; ++i) {
        std::array<bool, 3> rows{true, true, true};
        rows[i] = false;
        if (!solve(grade, materials, rows).feasible) continue;
        names = kNutrientNames[i];
        ++blamed;
    }
    // If dropping K₂O alone makes the rest solvable, K₂O is named; if dropping N would do so as
    // well, no single nutrient is to blame and none is named.
    if (blamed != 1) names.clear();
    const std::string what = grade_text(grade) + (grade.chloride_free ? "（无氯）" : "");
    if (materials.empty())
        r.why = what + "：肥料数据库中没有已定价的含氮磷钾肥料" +
                (grade.chloride_free ? "（无氯）" : "") + "，无法配出。请在设置中填写肥料单价。";
    else if (!names.empty())
        r.why = what + "：已定价的" + std::string(grade.chloride_free ? "无氯" : "") + "原料无法达到" +
                names + "含量。";
    else
        r.why = what + "：已定价的" + std::string(grade.chloride_free ? "无氯" : "") +
                "原料无法在每吨内同时达到N、P₂O₅、K₂O含量。";
    return r;
}

}  // namespace sendrilo
