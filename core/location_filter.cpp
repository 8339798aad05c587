#include "core/location_filter.h"

#include <unordered_set>

#include "core/record_display.h"

namespace sendrilo {

const Json* soil_records(const AppState& state) {
    return state.bank.records();
}

namespace {

bool contains_at(const Json& record, const std::string& level, const std::string& text) {
    if (text.empty()) return true;
    if (record.is_object()) {
        // Most values are texts: test in place without copying.
        auto it = record.find(level);
        if (it != record.end() && it->is_string())
            return it->get_ref<const std::string&>().find(text) != std::string::npos;
    }
    return location_text(record, level).find(text) != std::string::npos;
}

std::vector<std::size_t> narrow(const Json& records, const std::vector<std::size_t>& from,
                                const std::string& level, const std::string& text) {
    if (text.empty()) return from;
    std::vector<std::size_t> out;
    for (auto i : from)
        if (contains_at(records[i], level, text)) out.push_back(i);
    return out;
}

}  // namespace

std::vector<std::size_t> matching_records(const Json& records,
                                          const std::vector<std::string>& texts) {
    const auto& levels = location_levels();
    std::vector<std::size_t> out;
    if (!records.is_array()) return out;
    for (std::size_t i = 0; i < records.size(); ++i) {
        bool all = true;
        for (std::size_t l = 0; l < texts.size() && l < levels.size() && all; ++l)
            all = contains_at(records[i], levels[l], texts[l]);
        if (all) out.push_back(i);
    }
    return out;
}

std::vector<std::string> distinct_location_values(const Json& records,
                                                  const std::vector<std::size_t>& positions,
                                                  const std::string& level) {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (auto i : positions) {
        auto v = location_text(records[i], level);
        if (seen.insert(v).second) out.push_back(std::move(v));
    }
    return out;
}

void 筛选(WorkWindow& w, int k) {
    const auto& levels = location_levels();
    const int last = static_cast<int>(levels.size()) - 1;
    if (k < 0 || k > last) return;
    const Json* records = soil_records(w.state);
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
        for (int l = k + 1; l <= last; ++l) t[l] = location_text((*records)[first], levels[l]);
        return true;
    };

    std::vector<std::size_t> all(records->size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    auto s = narrow(*records, all, levels[0], t[0]);
    w.form.set_choices(levels[1], distinct_location_values(*records, s, levels[1]));
    if (s.empty()) return;
    if (k == 0 && !pick(s)) return;
    for (int j = 1; j <= last; ++j) {
        s = narrow(*records, s, levels[j], t[j]);
        if (j < last)
            w.form.set_choices(levels[j + 1], distinct_location_values(*records, s, levels[j + 1]));
        if (j == k && !pick(s)) return;
    }
}

}  // namespace sendrilo
