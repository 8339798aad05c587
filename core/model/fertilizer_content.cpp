#include "core/model/fertilizer_content.h"

#include <unordered_map>

#include "core/model/fertilizer_form.h"
#include "core/model/number_text.h"
#include "core/model/nutrient_text.h"

namespace sendrilo {

namespace {

Json read_content(const std::string& text, bool solid) {
    std::string t = replace_all(text, "，", ";");
    t = replace_all(t, ",", ";");
    t = replace_all(t, "；", ";");
    Json map = Json::object();
    for (const std::string& entry : split(t, ";")) {
        auto pieces = split(replace_all(entry, "：", ":"), ":");
        Json value = 0;
        if (pieces.size() >= 2) {
            if (auto v = read_number(pieces[1]))
                value = solid ? round_to(*v / 100, 2) : round_to(*v, 2);
        }
        // A known nutrient however typed ("k2o", " P₂O₅") is read under its symbol.
        const std::string symbol = nutrient_symbol(pieces[0]);
        map[symbol.empty() ? pieces[0] : symbol] = value;
    }
    return map;
}

}  // namespace

Json f_content(const std::string& text, const std::string& form) {
    // A formula reads the same few texts again and again (the cheapest choice's search runs
    // hundreds of formulas per plot): each is read once. The cache stays small.
    thread_local std::unordered_map<std::string, Json> read;
    const bool solid = is_solid_form(form);
    std::string key = (solid ? "s" : "l") + text;
    if (auto it = read.find(key); it != read.end()) return it->second;
    if (read.size() >= 4096) read.clear();
    return read.emplace(std::move(key), read_content(text, solid)).first->second;
}

double content_under(const Json& content_map, const std::string& key) {
    if (!content_map.is_object()) return 0;
    auto it = content_map.find(key);
    if (it == content_map.end() || !it->is_number()) return 0;
    return it->get<double>();
}

ContentVector 肥料养分含量(const Json& content_map) {
    std::string joined;
    if (content_map.is_object())
        for (auto it = content_map.begin(); it != content_map.end(); ++it) joined += it.key();
    auto has = [&](const char* s) { return joined.find(s) != std::string::npos; };
    auto under = [&](const char* key) { return content_under(content_map, key); };

    ContentVector c{};
    if (has("N") && !has("Ni")) c[Nutrient::N] = under("N");
    if (has("P")) c[Nutrient::P] = under("P₂O₅");
    if (has("K")) c[Nutrient::K] = under("K₂O");
    if (has("Ca")) c[Nutrient::Ca] = under("Ca");
    if (has("Mg")) c[Nutrient::Mg] = under("Mg");
    if (has("S")) {
        if (has("Si"))
            c[Nutrient::Si] = under("Si");
        else
            c[Nutrient::S] = under("S");
    }
    if (has("Mn")) c[Nutrient::Mn] = under("Mn");
    if (has("Fe")) c[Nutrient::Fe] = under("Fe");
    if (has("Zn")) c[Nutrient::Zn] = under("Zn");
    if (has("Cu")) c[Nutrient::Cu] = under("Cu");
    if (has("B")) c[Nutrient::B] = under("B");
    if (has("Co")) c[Nutrient::Co] = under("Co");
    if (has("Mo")) c[Nutrient::Mo] = under("Mo");
    if (has("Cl")) c[Nutrient::Cl] = under("Cl");
    return c;
}

std::string joined_keys(const Json& nutrients) {
    std::string joined;
    if (nutrients.is_object())
        for (auto it = nutrients.begin(); it != nutrients.end(); ++it) joined += it.key();
    return joined;
}

}  // namespace sendrilo
