#include "core/formula/fertilizer_cost.h"

#include <algorithm>

#include "core/formula/fertilizer_price.h"
#include "core/formula/formula_plan.h"
#include "core/model/number_text.h"
#include "core/model/nutrient_text.h"

namespace sendrilo {

std::vector<FormulaAmount> formula_amounts(const FormulaPlan& plan) {
    std::vector<FormulaAmount> out;
    out.reserve(plan.rows.size());
    for (const PlanRow& row : plan.rows) {
        std::string name = row.肥料;
        // The 特种肥料's row names every 特种肥料 chosen ("根瘤菌,硫酸钴");
        // its amount is of the last one picked, whose content the panel shows.
        if (row.nutrient == Nutrient::Co || row.nutrient == Nutrient::Si) {
            auto comma = name.rfind(',');
            if (comma != std::string::npos) name = name.substr(comma + 1);
        }
        out.push_back({row.肥料类型, name, row.每公顷用量, row.unit == AmountUnit::L,
                       row.肥料类型 == "有机肥"});
    }
    return out;
}

bool bank_has_prices(const BankContent& bank) {
    for (const auto& row : price_list(bank))
        if (row.price) return true;
    return false;
}

std::optional<FormulaCost> formula_cost(const BankContent& bank, const std::string& content_type,
                                        const std::vector<FormulaAmount>& rows) {
    FormulaCost cost;
    bool priced = false;
    for (const auto& row : rows) {
        if (row.organic || row.name.empty()) continue;
        if (auto price = fertilizer_price(bank, content_type, row.name)) {
            priced = true;
            cost.元每公顷 += row.per_hectare * *price;
        } else if (std::find(cost.未计价.begin(), cost.未计价.end(), row.name) ==
                   cost.未计价.end()) {
            cost.未计价.push_back(row.name);
        }
    }
    if (!priced) {
        if (cost.未计价.empty() || !bank_has_prices(bank)) return std::nullopt;
        cost.已计价 = false;
    }
    cost.元每亩 = cost.元每公顷 / kMuPerHectare;
    return cost;
}

double yuan(double value) {
    return round_to(value, 2);
}

Json cost_json(const std::optional<FormulaCost>& cost) {
    if (!cost) return nullptr;
    Json out = Json::object();
    out["元每亩"] = cost->已计价 ? Json(yuan(cost->元每亩)) : Json(nullptr);
    out["元每公顷"] = cost->已计价 ? Json(yuan(cost->元每公顷)) : Json(nullptr);
    out["未计价"] = cost->未计价;
    return out;
}

std::string cost_paragraph(const FormulaCost& cost) {
    auto whole = [](double v) {
        double r = round_to(v, 0);
        // An absurd price must not overflow the integer form.
        return r < 1e15 ? number_text(static_cast<long long>(r)) : number_text(r);
    };
    if (!cost.已计价) return "肥料成本：未知（未计价：" + name_list(cost.未计价) + "）";
    if (cost.节省元每亩) {
        std::string why = "按当前单价的最低成本选择，比默认选择每亩节省 " +
                          number_text(yuan(*cost.节省元每亩)) + " 元";
        if (!cost.未计价.empty()) why += "；未计价：" + name_list(cost.未计价);
        return (cost.未计价.empty() ? "肥料成本：约 " : "已计价肥料成本：约 ") + whole(cost.元每亩) +
               " 元/亩（" + why + "）";
    }
    if (cost.未计价.empty())
        return "肥料成本：约 " + whole(cost.元每亩) + " 元/亩（" + whole(cost.元每公顷) +
               " 元/公顷）";
    // Only part of the formula is priced: the line must not read as the whole formula's cost.
    return "已计价肥料成本：约 " + whole(cost.元每亩) + " 元/亩（未计价：" + name_list(cost.未计价) +
           "）";
}

}  // namespace sendrilo
