#include "core/presenters/location_filter.h"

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

void filter_locations(WorkWindow& w, int k) {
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

}  // namespace sendrilo
