#include "core/model/location_match.h"

#include <algorithm>
#include <unordered_set>

namespace sendrilo {

std::vector<std::size_t> matching_records(const RecordTable& records,
                                          const std::vector<std::string>& texts) {
    const LocationTexts locations(records);
    const std::size_t levels = std::min(texts.size(), location_levels().size());
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < records.size(); ++i) {
        bool all = true;
        for (std::size_t l = 0; l < levels && all; ++l) all = locations.contains(i, l, texts[l]);
        if (all) out.push_back(i);
    }
    return out;
}

std::vector<std::string> distinct_location_values(const RecordTable& records,
                                                  const std::vector<std::size_t>& positions,
                                                  std::size_t level) {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    const LocationTexts locations(records);
    for (auto i : positions) {
        auto v = locations(i, level);
        if (seen.insert(v).second) out.push_back(std::move(v));
    }
    return out;
}

std::vector<LocationScope> location_scopes(const RecordTable& records, std::size_t shown) {
    std::vector<LocationScope> out;
    if (shown >= records.size()) return out;
    const LocationTexts texts(records);
    auto label = [](const std::string& name, const std::string& value, std::size_t n) {
        return name + (value.empty() ? "" : "（" + value + "）") + "：" + std::to_string(n) +
               " 个地块";
    };
    out.push_back({label("本地块", texts(shown, 6), 1), 6, {shown}});
    const auto& levels = location_levels();
    // Deepest level first: 屯 (5) up to 县 (2).
    const std::pair<int, const char*> named[] = {
        {5, "本组/屯"}, {4, "本村"}, {3, "本乡镇"}, {2, "本县"}};
    std::vector<std::string> own_texts;
    for (std::size_t l = 0; l < levels.size(); ++l) own_texts.push_back(texts(shown, l));
    for (const auto& [level, name] : named) {
        if (own_texts[static_cast<std::size_t>(level)].empty()) continue;
        LocationScope scope;
        scope.level = level;
        for (std::size_t i = 0; i < records.size(); ++i) {
            bool same = true;
            for (int l = 0; l <= level && same; ++l)
                same = texts(i, static_cast<std::size_t>(l)) == own_texts[static_cast<std::size_t>(l)];
            if (same) scope.positions.push_back(i);
        }
        scope.label = label(name, own_texts[static_cast<std::size_t>(level)], scope.positions.size());
        out.push_back(std::move(scope));
    }
    LocationScope all;
    all.positions.resize(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) all.positions[i] = i;
    all.label = label("全部地块", "", records.size());
    out.push_back(std::move(all));
    return out;
}

std::size_t default_scope(const std::vector<LocationScope>& scopes) {
    for (std::size_t i = 0; i < scopes.size(); ++i)
        if (scopes[i].level == 4) return i;
    return 0;
}

}  // namespace sendrilo
