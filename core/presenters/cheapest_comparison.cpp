#include "core/presenters/cheapest_comparison.h"

#include <algorithm>
#include <cmath>

#include "core/formula/base_formulas.h"
#include "core/formula/batch_formula.h"
#include "core/formula/fertilizer_price.h"
#include "core/model/number_text.h"
#include "core/presenters/batch_window.h"
#include "core/presenters/formula.h"

namespace sendrilo {

namespace {

bool nothing_priced(const CheapestComparison& c) {
    return std::none_of(c.rows.begin(), c.rows.end(), [](const CheapestRow& r) {
        return r.default_cost || r.cheapest_cost;
    });
}

}  // namespace

CheapestComparison compare_rows(const std::vector<FormulaAmount>* given,
                                const std::vector<FormulaAmount>* cheapest, const PriceOf& price) {
    CheapestComparison out;
    out.unit = "公斤";
    auto take = [](const std::vector<FormulaAmount>* rows) {
        std::vector<FormulaAmount> kept;
        if (rows)
            for (const auto& r : *rows)
                if (!r.organic && !r.name.empty()) kept.push_back(r);
        return kept;
    };
    const auto a = take(given), b = take(cheapest);
    for (const auto* side : {&a, &b})
        if (!side->empty()) out.unit = side->front().litres ? "升" : "公斤";
    auto cost = [&](const FormulaAmount& r) -> std::optional<double> {
        auto p = price(r.name);
        if (!p) return std::nullopt;
        return r.per_hectare * *p / kMuPerHectare;
    };
    auto set_default = [&](CheapestRow& row, const FormulaAmount& r) {
        row.type = r.type;
        row.default_name = r.name;
        row.default_amount = r.per_hectare / kMuPerHectare;
        row.default_cost = cost(r);
    };
    auto set_cheapest = [&](CheapestRow& row, const FormulaAmount& r) {
        row.type = r.type;
        row.cheapest_name = r.name;
        row.cheapest_amount = r.per_hectare / kMuPerHectare;
        row.cheapest_cost = cost(r);
    };
    // Both lists are in the formula's planning order: a row of one side pairs with the next row
    // of the same type on the other, a type the other side plans no more stands alone.
    std::size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        CheapestRow row;
        auto later_in = [](const std::vector<FormulaAmount>& rows, std::size_t from,
                           const std::string& type) {
            return std::any_of(rows.begin() + static_cast<std::ptrdiff_t>(from), rows.end(),
                               [&](const FormulaAmount& r) { return r.type == type; });
        };
        if (i < a.size() && j < b.size() && a[i].type == b[j].type) {
            set_default(row, a[i++]);
            set_cheapest(row, b[j++]);
        } else if (j < b.size() && (i == a.size() || !later_in(a, i, b[j].type))) {
            set_cheapest(row, b[j++]);
        } else {
            set_default(row, a[i++]);
        }
        row.changed = row.default_name != row.cheapest_name ||
                      !row.default_amount != !row.cheapest_amount ||
                      (row.default_amount &&
                       std::abs(*row.default_amount - *row.cheapest_amount) > 1e-9);
        out.rows.push_back(std::move(row));
    }
    auto total = [&](const std::vector<FormulaAmount>* rows, bool left) -> std::optional<double> {
        if (!rows) return std::nullopt;
        double sum = 0;
        for (const auto& r : out.rows)
            if (auto c = left ? r.default_cost : r.cheapest_cost) sum += *c;
        return sum;
    };
    out.default_total = total(given, true);
    out.cheapest_total = total(cheapest, false);
    if (out.default_total && out.cheapest_total) {
        const double saving = *out.default_total - *out.cheapest_total;
        out.saving = yuan(saving) > 0
                         ? "每亩节省 " + number_text(yuan(saving)) + " 元，每公顷节省 " +
                               number_text(yuan(saving * kMuPerHectare)) + " 元"
                         : "按当前单价，默认选择已是最低成本。";
    } else if (out.cheapest_total) {
        out.saving = "默认选择算不出配方；最低成本选择每亩约 " +
                     number_text(yuan(*out.cheapest_total)) + " 元。";
    }
    return out;
}

std::vector<std::vector<std::string>> comparison_cells(const CheapestComparison& c) {
    const std::string amount = "用量(" + c.unit + "/亩)";
    std::vector<std::vector<std::string>> out{
        {"肥料类型", "默认选择", amount, "成本(元/亩)", "最低成本选择", amount, "成本(元/亩)"}};
    auto side = [](const std::string& name, std::optional<double> per_mu,
                   std::optional<double> cost) -> std::vector<std::string> {
        if (!per_mu) return {"", "", ""};
        return {name, number_text(round_to(*per_mu, 2)),
                cost ? number_text(yuan(*cost)) : std::string("未计价")};
    };
    for (const CheapestRow& r : c.rows) {
        std::vector<std::string> row{r.type};
        for (auto& cell : side(r.default_name, r.default_amount, r.default_cost))
            row.push_back(std::move(cell));
        for (auto& cell : side(r.cheapest_name, r.cheapest_amount, r.cheapest_cost))
            row.push_back(std::move(cell));
        out.push_back(std::move(row));
    }
    auto total = [](std::optional<double> v) {
        return v ? number_text(yuan(*v)) : std::string("算不出配方");
    };
    out.push_back({"合计", "", "", total(c.default_total), "", "", total(c.cheapest_total)});
    return out;
}

CheapestComparison cheapest_comparison(const SoilRecord& record, const FormulaRequest& request,
                                       const BankContent& bank, const std::array<bool, 13>& fixed) {
    if (!bank_has_prices(bank)) {
        CheapestComparison out;
        out.result.request = request;
        out.message = "数据库中没有任何肥料单价，无法选出省钱配方；请先在“设置”中填写肥料单价。";
        return out;
    }
    CheapestFormula result = 最低成本配方(record, request, bank, fixed);
    const std::string type = content_type_of(request.肥料形态);
    const Json& catalogue = catalogue_or_empty(bank, type);
    const FormulaInputs given_inputs = formula_inputs(record, request, bank);
    const FormulaPlan given = 计算施肥配方(given_inputs, catalogue);
    const FormulaPlan chosen = 计算施肥配方(formula_inputs(record, result.request, bank), catalogue);
    const auto given_rows = formula_amounts(given), chosen_rows = formula_amounts(chosen);
    CheapestComparison out =
        compare_rows(given.stop ? nullptr : &given_rows, chosen.stop ? nullptr : &chosen_rows,
                     [&](const std::string& name) { return fertilizer_price(bank, type, name); });
    out.unpriced = unpriced_slots_text(result);
    FormulaDocument missing;
    missing.缺少化验值 = given_inputs.缺少化验值;
    out.missing = missing_values_note(missing);
    if (chosen.stop)
        out.message = "配方计算终止：" + chosen.stop->text;
    else if (nothing_priced(out))
        out.message = "该地块配方所用的肥料和可选的肥料都没有单价，无法选出省钱配方。";
    out.result = std::move(result);
    return out;
}

CheapestComparison compare_cheapest(WorkWindow& w, FormulaKind kind) {
    leave_threshold_view(w);
    return cheapest_comparison(form_record(w.form),
                               form_request(w, kind, w.state.current_crop, w.form.text("肥料形态")),
                               w.state.bank.content(), shown_hand_picks(w));
}

void adopt_cheapest(WorkWindow& w, const CheapestComparison& comparison) {
    const FormulaRequest& r = comparison.result.request;
    show_choice(w, r.choice);
    w.人工选择 = r.人工选择;
    施肥配方(w, r.kind, r.作物, r.肥料形态, &comparison.result);
}

}  // namespace sendrilo
