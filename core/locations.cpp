#include "core/locations.h"

#include <unordered_set>

#include "core/nutrient_text.h"

namespace sendrilo {

std::string location_text(const Json& record, const std::string& key) {
    if (!record.is_object()) return "";
    auto it = record.find(key);
    if (it == record.end()) return "";
    return value_text(*it);
}

std::vector<std::string> combo_value(const Json& records) {
    std::vector<std::string> out;
    if (!records.is_array()) return out;
    std::unordered_set<std::string> seen;
    for (const auto& record : records) {
        std::string value = location_text(record, "省");
        if (seen.insert(value).second) out.push_back(std::move(value));
    }
    return out;
}

}  // namespace sendrilo
