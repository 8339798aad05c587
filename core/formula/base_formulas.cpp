#include "core/formula/base_formulas.h"

#include <cmath>
#include <vector>

#include "core/model/number_text.h"
#include "core/model/nutrient_text.h"

namespace sendrilo {

const PerNutrient<const char*>& need_keys() {
    static const PerNutrient<const char*> keys{"氮(N)",  "磷(P₂O₅)", "钾(K₂O)", "钙(Ca)", "硫(S)",
                                               "镁(Mg)", "硼(B)",    "铁(Fe)",  "锌(Zn)", "锰(Mn)",
                                               "铜(Cu)", "钼(Mo)",   "氯(Cl)",  "钴(Co)", "硅(Si)"};
    return keys;
}

std::optional<PerNutrient<Json>> 养分需要量(const BankContent& bank, const std::string& crop,
                                            double target_yield) {
    const Json* entry = bank.crop(crop);
    if (!entry) return std::nullopt;
    return crop_needs(*entry, target_yield);
}

std::optional<PerNutrient<Json>> crop_needs(const Json& entry, double target_yield) {
    if (!entry.is_object() || entry.empty()) return std::nullopt;
    double per_hectare = target_yield * 15;
    PerNutrient<Json> needs;
    for (std::size_t i = 0; i < needs.size(); ++i) {
        auto it = entry.find(need_keys().at(i));
        double value = 0;
        if (it != entry.end() && it->is_number()) value = it->get<double>();
        if (value == 0)
            needs.at(i) = 0;
        else
            needs.at(i) = round_to(per_hectare / 100 * value, 3);
    }
    return needs;
}

double 土壤供肥(double soil_content, double mass_coefficient, double factor) {
    return soil_content * mass_coefficient * factor;
}

namespace {

// Runs of ASCII digits, each optionally followed by "." and more digits.
std::vector<double> numbers_in(const std::string& text) {
    std::vector<double> out;
    auto digit = [&](std::size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    std::size_t i = 0;
    while (i < text.size()) {
        if (!digit(i)) {
            ++i;
            continue;
        }
        std::size_t start = i;
        while (digit(i)) ++i;
        if (i < text.size() && text[i] == '.' && digit(i + 1)) {
            ++i;
            while (digit(i)) ++i;
        }
        out.push_back(*read_number(text.substr(start, i - start)));
    }
    return out;
}

}  // namespace

std::optional<HoleCount> 单位面积穴数(const std::string& spacing) {
    double row = 0.4;
    double hill = 0.12;
    auto numbers = numbers_in(spacing);
    if (numbers.size() >= 2) {
        row = std::max(numbers[0], numbers[1]);
        hill = std::min(numbers[0], numbers[1]);
    }
    double area = row * hill;
    double per_hectare = 10000 / area;
    // A zero spacing divides by nothing; an absurdly small one overflows the count.
    if (area == 0 || !std::isfinite(per_hectare) || per_hectare >= 9e18) return std::nullopt;
    HoleCount count;
    count.公顷穴数 = static_cast<long long>(per_hectare);
    count.亩穴数 = static_cast<long long>(static_cast<double>(count.公顷穴数) / 15);
    count.行距 = row;
    return count;
}

std::string 需肥量(const std::string& name, const std::string& content_text, double amount,
                   const std::string& form, long long holes_per_hectare, double row_spacing) {
    if (!(amount > 0)) return "";
    double per_mu = round_to(amount / 15, 3);
    // A hectare holds 100 / row spacing hundreds of metres of row.
    double per_metre = round_to(10 * (amount / (100 / row_spacing)), 3);
    double per_hole = 0;
    if (holes_per_hectare != 0)
        per_hole = round_to(amount / static_cast<double>(holes_per_hectare) * 1000, 3);
    double per_hectare = round_to(amount, 2);

    bool solid = is_solid_form(form);
    std::string out = name + "(" + content_text + ")\n" + number_text(per_hectare);
    out += solid ? "㎏/公顷(" : "升/公顷(";
    out += number_text(per_mu);
    out += solid ? "㎏/亩, " : "升/亩, ";
    out += number_text(per_metre);
    out += solid ? "g/m" : "毫升/m";
    if (per_hole != 0) {
        out += ", " + number_text(per_hole);
        out += solid ? "g/穴" : "毫升/穴";
    }
    out += ")";
    return out;
}

std::optional<AgentResult> 添加磷酸脲(double pH, const Json& catalogue) {
    const Json* nutrients = nullptr;
    for (const char* name : {"磷酸脲", "磷酸尿"}) {
        if (!catalogue.is_object()) break;
        auto it = catalogue.find(name);
        if (it == catalogue.end() || !it->is_object()) continue;
        auto n = it->find("养分");
        if (n == it->end()) continue;
        nutrients = &*n;
        break;
    }

    AgentResult result;
    if (!(pH >= 8.0)) return result;
    if (!nutrients) return std::nullopt;

    double p = 0;
    double n = 0;
    if (nutrients->is_object()) {
        for (auto it = nutrients->begin(); it != nutrients->end(); ++it) {
            // A value typed as text carries nothing.
            double v = it->is_number() ? it->get<double>() : 0;
            if (it.key().find('P') != std::string::npos) p = v;
            if (it.key().find('N') != std::string::npos) n = v;
        }
    }
    if (p > 1) p /= 100;
    if (n > 1) n /= 100;

    double per_mu = round_to(5.0 + (pH - 8.0) * 2.5, 3);
    double per_hectare = round_to((5.0 + (pH - 8.0) * 2.5) * 15, 2);
    result.text = "磷酸脲(" + nutrient_map_text(*nutrients) + ")\n" + number_text(per_hectare) +
                  "㎏/公顷(" + number_text(per_mu) + "㎏/亩)";
    result.每公顷用量 = per_hectare;
    result.养分 = nutrient_map_text(*nutrients);
    result.磷 = per_hectare * p;
    result.氮 = per_hectare * n;
    return result;
}

}  // namespace sendrilo
