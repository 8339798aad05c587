#include "core/model/nutrient_text.h"

#include <cmath>

#include "core/model/fertilizer_form.h"
#include "core/model/number_text.h"
#include "core/model/setting_ranges.h"

namespace sendrilo {

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    if (from.empty()) return text;
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
    return text;
}

std::string name_list(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) out += (i ? "、" : "") + names[i];
    return out;
}

std::vector<std::string> split(const std::string& text, const std::string& sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t pos = text.find(sep, start);
        if (pos == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, pos - start));
        start = pos + sep.size();
    }
}

std::string value_text(const Json& v, const ValueTextStyle& style) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number()) {
        const bool zero = v.is_number_float()      ? v.get<double>() == 0.0
                          : v.is_number_unsigned() ? v.get<unsigned long long>() == 0
                                                   : v.get<long long>() == 0;
        if (zero && !style.zero_text.empty()) return std::string(style.zero_text);
        if (v.is_number_unsigned()) return std::to_string(v.get<unsigned long long>());
        if (v.is_number_integer()) return number_text(v.get<long long>());
        const double d = v.get<double>();
        if (style.json_non_finite && !std::isfinite(d))
            return std::isnan(d) ? "NaN" : d > 0 ? "Infinity" : "-Infinity";
        return number_text(d);
    }
    if (style.texts_and_numbers_only) return "";
    if (v.is_boolean()) {
        if (style.json_booleans) return v.get<bool>() ? "true" : "false";
        return v.get<bool>() ? "True" : "False";
    }
    if (v.is_null()) return std::string(style.null_text);
    return json_dump(v);
}

std::string nutrient_map_text(const Json& nutrients) {
    std::string out;
    if (!nutrients.is_object()) return out;
    bool first = true;
    for (auto it = nutrients.begin(); it != nutrients.end(); ++it) {
        if (!first) out += ',';
        first = false;
        out += it.key();
        out += ':';
        out += value_text(it.value());
    }
    return out;
}

namespace {

// Members separated by "," with the full-width and ";" separators made plain.
std::vector<std::string> content_members(const std::string& text) {
    std::string t = replace_all(text, "，", ",");
    t = replace_all(t, ";", ",");
    t = replace_all(t, "；", ",");
    return split(t, ",");
}

// A member's name, value and whatever follows a second colon.
std::vector<std::string> member_parts(const std::string& member) {
    return split(replace_all(member, "：", ":"), ":");
}

std::string trimmed(std::string_view text) {
    const char* blanks = " \t\r\n";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return "";
    return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

// Lower case, plain digits and no blanks around: how two spellings of a symbol compare.
std::string folded(std::string_view typed) {
    std::string t = replace_all(replace_all(trimmed(typed), "₂", "2"), "₅", "5");
    for (char& c : t)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return t;
}

// The share of a symbol's mass that is the element itself.
double element_share(const std::string& symbol) {
    if (symbol == "P₂O₅") return 2 * 30.974 / 141.943;
    if (symbol == "K₂O") return 2 * 39.098 / 94.196;
    if (symbol == "SiO₂") return 28.086 / 60.084;
    return 1;
}

std::string known_list() {
    std::string out;
    for (const auto& s : known_nutrient_symbols()) out += (out.empty() ? "" : "、") + s;
    return out;
}

}  // namespace

Json parse_nutrient_map(const std::string& text) {
    Json map = Json::object();
    for (const std::string& piece : content_members(text)) {
        auto parts = member_parts(piece);
        std::string name = replace_all(replace_all(parts[0], "5", "₅"), "2", "₂");
        Json value = "";
        if (parts.size() >= 2) {
            if (auto v = read_number(parts[1])) value = *v;
        }
        map[name] = value;
    }
    return map;
}

const std::vector<std::string>& known_nutrient_symbols() {
    static const std::vector<std::string> symbols{"N",  "P₂O₅", "K₂O", "Ca", "Mg", "S",
                                                  "B",  "Mo",   "Fe",  "Zn", "Mn", "Cu",
                                                  "Co", "Si",   "SiO₂", "Cl"};
    return symbols;
}

std::string nutrient_symbol(std::string_view typed) {
    const std::string key = folded(typed);
    for (const auto& s : known_nutrient_symbols())
        if (folded(s) == key) return s;
    return "";
}

ContentText read_content_text(const std::string& text, const std::string& content_type) {
    ContentText out;
    const std::string type = is_litre_catalogue(content_type) ? "克/升" : "百分比(%)";
    const std::string example = "例如 N:46 或 N:15,P2O5:15,K2O:15";
    auto refuse = [&](std::string why) {
        out.nutrients = Json::object();
        out.error = std::move(why);
        return out;
    };
    double element_total = 0;
    for (const std::string& member : content_members(text)) {
        if (trimmed(member).empty()) continue;  // "N:46," and the empty text
        auto parts = member_parts(member);
        const std::string symbol = nutrient_symbol(parts[0]);
        if (parts.size() != 2 || trimmed(parts[0]).empty())
            return refuse("“" + trimmed(member) + "”不是“养分:含量”的形式，" + example +
                          "。可用的养分：" + known_list() + "。");
        if (symbol.empty())
            return refuse("不认识的养分“" + trimmed(parts[0]) + "”。可用的养分：" + known_list() +
                          "（大小写均可，数字可直接输入，如 P2O5、K2O）。");
        std::optional<double> v = read_number(parts[1]);
        if (!v)
            return refuse("“" + trimmed(member) + "”中没有含量数字，" + example + "。可用的养分：" +
                          known_list() + "。");
        std::string why = setting_range_error(SettingKind::含量, type, *v, symbol);
        if (!why.empty()) return refuse(why);
        if (auto was = out.nutrients.find(symbol); was != out.nutrients.end())
            element_total -= was->get<double>() * element_share(symbol);
        out.nutrients[symbol] = *v == 0 ? 0.0 : *v;
        element_total += *v * element_share(symbol);
    }
    const SettingRange& range = *setting_range(SettingKind::含量, type);
    if (element_total > range.max + 1e-9)
        return refuse("各养分合计" + number_text(round_to(element_total, 2)) + std::string(range.unit) +
                      "，超过" + number_text(static_cast<long long>(range.max)) +
                      std::string(range.unit) +
                      "（P₂O₅、K₂O、SiO₂按其中的磷、钾、硅计），不可能。");
    return out;
}

}  // namespace sendrilo
