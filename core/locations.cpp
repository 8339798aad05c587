#include "core/locations.h"

#include <string_view>
#include <unordered_set>

#include "core/number_text.h"

namespace sendrilo {

std::string location_text(const Json& value) {
    switch (value.type()) {
        case Json::value_t::string:
            return value.get<std::string>();
        case Json::value_t::number_integer:
            return number_text(static_cast<long long>(value.get<std::int64_t>()));
        case Json::value_t::number_unsigned:
            return std::to_string(value.get<std::uint64_t>());
        case Json::value_t::number_float:
            return number_text(value.get<double>());
        case Json::value_t::null:
        case Json::value_t::discarded:
            return "";
        default:
            // Records from JSON text files may hold anything; show it as the file form would.
            return json_dump(value);
    }
}

std::string location_text(const Json& record, const std::string& key) {
    if (!record.is_object()) return "";
    auto it = record.find(key);
    if (it == record.end()) return "";
    return location_text(*it);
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
