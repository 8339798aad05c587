#include "core/model/locations.h"

#include <unordered_set>

#include "core/model/nutrient_text.h"

namespace sendrilo {

std::string location_text(const Json& record, const std::string& key) {
    if (!record.is_object()) return "";
    auto it = record.find(key);
    if (it == record.end()) return "";
    return value_text(*it);
}

LocationTexts::LocationTexts(const RecordTable& records) : records_(records) {
    for (const auto& level : location_levels()) ids_.push_back(records.key_id(level));
}

std::string LocationTexts::operator()(std::size_t i, std::size_t level) const {
    const auto& id = ids_[level];
    if (!id) return "";
    if (auto text = records_.text(i, *id)) return std::string(*text);
    auto value = records_.value(i, *id);
    return value ? value_text(*value) : std::string();
}

bool LocationTexts::contains(std::size_t i, std::size_t level, std::string_view part) const {
    if (part.empty()) return true;
    const auto& id = ids_[level];
    if (!id) return false;
    // Most values are texts: test in place without copying.
    if (auto text = records_.text(i, *id)) return text->find(part) != std::string_view::npos;
    return (*this)(i, level).find(part) != std::string::npos;
}

bool LocationTexts::equals(std::size_t i, std::size_t level, std::string_view text) const {
    const auto& id = ids_[level];
    if (!id) return text.empty();
    if (auto in_place = records_.text(i, *id)) return *in_place == text;
    return (*this)(i, level) == text;
}

std::vector<std::string> combo_value(const RecordTable& records) {
    std::vector<std::string> out;
    const LocationTexts texts(records);
    std::unordered_set<std::string> seen;
    for (std::size_t i = 0; i < records.size(); ++i) {
        std::string value = texts(i, 0);
        if (seen.insert(value).second) out.push_back(std::move(value));
    }
    return out;
}

}  // namespace sendrilo
