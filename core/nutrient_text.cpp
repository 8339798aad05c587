#include "core/nutrient_text.h"

#include <cmath>

#include "core/number_text.h"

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

std::string 肥料养分_text_get(const AppState& state, const std::string& name,
                              const std::string& content_type) {
    const Json* catalogue = state.bank.catalogue(content_type);
    if (!catalogue || !catalogue->contains(name)) return "";
    const Json& entry = (*catalogue)[name];
    if (!entry.is_object() || !entry.contains("养分")) return "";
    return nutrient_map_text(entry["养分"]);
}

Json 肥料养分_text_to_dict(const std::string& text) {
    std::string t = replace_all(text, "，", ",");
    t = replace_all(t, ";", ",");
    t = replace_all(t, "；", ",");
    Json map = Json::object();
    for (const std::string& piece : split(t, ",")) {
        auto parts = split(replace_all(piece, "：", ":"), ":");
        std::string name = replace_all(replace_all(parts[0], "5", "₅"), "2", "₂");
        Json value = "";
        if (parts.size() >= 2) {
            if (auto v = read_number(parts[1])) value = *v;
        }
        map[name] = value;
    }
    return map;
}

void 肥料有效养分_save(AppState& state, const std::string& name, const std::string& text,
                       const std::string& content_type) {
    Json& catalogue = state.bank.edit_catalogue(content_type);
    Json parsed = 肥料养分_text_to_dict(text);
    if (!catalogue.contains(name) || !catalogue[name].is_object()) catalogue[name] = Json::object();
    catalogue[name]["养分"] = std::move(parsed);
}

}  // namespace sendrilo
