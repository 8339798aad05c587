#include "core/presenters/location_filter.h"

#include <unordered_set>

#include "core/presenters/record_display.h"

namespace sendrilo {

namespace {

std::vector<std::size_t> narrow(const LocationTexts& texts, const std::vector<std::size_t>& from,
                                std::size_t level, const std::string& text) {
    if (text.empty()) return from;
    std::vector<std::size_t> out;
    for (auto i : from)
        if (texts.contains(i, level, text)) out.push_back(i);
    return out;
}

}  // namespace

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

void 筛选(WorkWindow& w, int k) {
    const auto& levels = location_levels();
    const int last = static_cast<int>(levels.size()) - 1;
    if (k < 0 || k > last) return;
    const RecordTable* records = soil_records(w.state);
    if (!records) return;

    std::vector<std::string> t(levels.size());
    for (int j = 0; j <= k; ++j) t[j] = w.form.text(levels[j]);

    // Whether the record for level j's pick has been found; once found, the deeper texts come
    // from that record so that the lists below describe the record shown.
    auto pick = [&](const std::vector<std::size_t>& s) {
        if (s.empty()) return false;
        std::size_t first = s.front();
        w.state.current_record_index = static_cast<long long>(first);
        show_record(w, w.state.current_record_index);
        // Showing may add sections to the data bank (an ordered object), which moves them.
        records = soil_records(w.state);
        if (!records || first >= records->size()) return false;
        const LocationTexts texts(*records);
        for (int l = k + 1; l <= last; ++l) t[l] = texts(first, static_cast<std::size_t>(l));
        return true;
    };

    std::vector<std::size_t> all(records->size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    auto s = narrow(LocationTexts(*records), all, 0, t[0]);
    w.form.set_choices(levels[1], distinct_location_values(*records, s, 1));
    if (s.empty()) return;
    if (k == 0 && !pick(s)) return;
    for (int j = 1; j <= last; ++j) {
        s = narrow(LocationTexts(*records), s, static_cast<std::size_t>(j), t[j]);
        if (j < last)
            w.form.set_choices(levels[j + 1],
                               distinct_location_values(*records, s, static_cast<std::size_t>(j + 1)));
        if (j == k && !pick(s)) return;
    }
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
