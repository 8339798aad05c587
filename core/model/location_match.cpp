/*
 * Finds soil records by their location levels and derives from them the lists and groups to choose
 * from. Levels are numbered from the widest (0) to the single plot (6), and a record is named by
 * its position in the table. The functions share no state: each reads the table anew, mostly
 * through a LocationTexts made for the call. Only location_choices reads the cells directly and
 * may split the table among threads, whose partial lists it joins in record order. The positions
 * in a scope can be passed on to distinct_location_values, and default_scope expects the list that
 * location_scopes built.
 */
#include "core/model/location_match.h"

#include <algorithm>
#include <deque>
#include <string_view>
#include <thread>
#include <unordered_set>

#include "core/model/number_text.h"
#include "core/model/nutrient_text.h"

namespace sendrilo {

std::vector<std::size_t> matching_records(const RecordTable& records,
                                          const std::vector<std::string>& texts) {
    const LocationTexts locations(records);
    // Texts beyond the known levels are ignored, and levels without a text are not tested, so an
    // empty `texts` matches every record.
    const std::size_t levels = std::min(texts.size(), location_levels().size());
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < records.size(); ++i) {
        bool all = true;
        for (std::size_t l = 0; l < levels && all; ++l) all = locations.contains(i, l, texts[l]);
        if (all) out.push_back(i);
    }
    return out;
}

bool fits_picks(const LocationTexts& texts, std::size_t i, const std::vector<LocationPick>& picks) {
    // A level without a pick accepts any value. An empty text that was picked is still a pick and
    // is compared like the others.
    const std::size_t levels = std::min(picks.size(), location_levels().size());
    for (std::size_t l = 0; l < levels; ++l)
        if (picks[l] && !texts.equals(i, l, *picks[l])) return false;
    return true;
}

namespace {

// location_choices over the records [begin, end).
std::vector<LocationChoices> choices_in(const RecordTable& records,
                                        const std::vector<LocationPick>& picks, std::size_t from,
                                        std::size_t limit, std::size_t begin, std::size_t end) {
    const std::size_t levels = location_levels().size();
    std::vector<LocationChoices> out(levels - from);
    // Values seen, as views into the table's own texts (a number is made into a text, kept once
    // listed): a province's million plots are read without a copy per cell.
    std::vector<std::unordered_set<std::string_view>> seen(levels - from);
    // A deque, because adding at its end leaves the existing strings where they are; in a vector,
    // growth could move them and break the views held in `seen` and `last`.
    std::deque<std::string> made;
    std::vector<std::optional<std::uint32_t>> ids;
    for (const auto& level : location_levels()) ids.push_back(records.key_id(level));
    // The value last met at each level, when listed already (or empty).
    std::vector<std::optional<std::string_view>> last(levels - from);
    std::string number;
    for (std::size_t i = begin; i < end; ++i) {
        for (std::size_t l = 0; l < levels; ++l) {
            std::string_view v;
            bool owned = false;
            // A key that the table does not know, or a record without a value under it, leaves v
            // empty and is treated as an empty location.
            if (ids[l]) {
                if (auto text = records.text(i, *ids[l])) {
                    v = *text;
                } else if (auto value = records.value(i, *ids[l])) {
                    // This buffer is overwritten by the next numeric cell, so a view of it must
                    // not outlive this step; `owned` marks the views that need a lasting copy
                    // before they are listed.
                    number = value_text(*value);
                    v = number;
                    owned = true;
                }
            }
            // An unset `last` differs from the empty text, so the first empty value is still
            // noted. Skipping an equal value loses nothing, since `last` holds only what has been
            // recorded already.
            if (l >= from && v != last[l - from]) {
                const std::size_t k = l - from;
                LocationChoices& c = out[k];
                if (v.empty()) {
                    c.has_empty = true;
                    last[k] = std::string_view();
                } else if (c.complete) {
                    // Neighbouring plots mostly share their upper levels: compared, not hashed.
                    auto it = seen[k].find(v);
                    if (it == seen[k].end()) {
                        // The list counts as incomplete only when a further distinct value turns
                        // up, so exactly `limit` values are still complete. Afterwards the level
                        // no longer looks values up, but still notes empty ones.
                        if (c.values.size() == limit) {
                            c.complete = false;
                        } else {
                            if (owned) v = made.emplace_back(v);
                            it = seen[k].insert(v).first;
                            c.values.emplace_back(v);
                        }
                    }
                    // Takes the view from the set, not v, which may point into the reused number
                    // buffer.
                    if (it != seen[k].end()) last[k] = *it;
                }
            }
            // Comes after the value was listed, so a level shows the alternatives to its own pick,
            // while the levels below see only records that fit. With A and B picked at levels 0
            // and 1, a record A/C still adds C to level 1 but nothing to level 2.
            if (l < picks.size() && picks[l] && v != *picks[l]) break;
        }
    }
    return out;
}

}  // namespace

std::vector<LocationChoices> location_choices(const RecordTable& records,
                                              const std::vector<LocationPick>& picks,
                                              std::size_t from, std::size_t limit) {
    const std::size_t levels = location_levels().size();
    if (from >= levels) return {};
    // A province's plots in a few parts at once, joined in their order: the lists come in the
    // time of a click.
    const std::size_t n = records.size();
    // Starting threads pays only for large tables. The processor count may be reported as 0, which
    // the clamp turns into one part.
    const std::size_t parts =
        n < 100'000 ? 1 : std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
    std::vector<std::vector<LocationChoices>> found(parts);
    {
        std::vector<std::jthread> workers;
        // Each worker writes only its own slot of `found`, which already has its full size. The
        // ranges meet without gap or overlap: 100,003 records in 4 parts split at 25,000, 50,001
        // and 75,002. Leaving the block joins the threads, so the merge below sees finished lists.
        for (std::size_t p = 1; p < parts; ++p)
            workers.emplace_back([&, p] {
                found[p] = choices_in(records, picks, from, limit, n * p / parts, n * (p + 1) / parts);
            });
        found[0] = choices_in(records, picks, from, limit, 0, n / parts);
    }
    std::vector<LocationChoices> out = std::move(found[0]);
    for (std::size_t k = 0; k < out.size(); ++k) {
        LocationChoices& c = out[k];
        // Adding the parts in order keeps the order of first appearance. The result is that of a
        // single pass: a part cut off at `limit` still holds enough values to fill the joined
        // list, whatever it repeats from earlier parts.
        std::unordered_set<std::string> listed(c.values.begin(), c.values.end());
        for (std::size_t p = 1; p < parts; ++p) {
            const LocationChoices& more = found[p][k];
            c.has_empty = c.has_empty || more.has_empty;
            c.complete = c.complete && more.complete;
            for (const std::string& v : more.values) {
                if (listed.contains(v)) continue;
                // With a limit of 2, the parts [A, B] and [B, C] give A and B: the repeated B is
                // skipped, and C marks the list incomplete. Only this part's values are left;
                // later parts can still set has_empty.
                if (c.values.size() == limit) {
                    c.complete = false;
                    break;
                }
                listed.insert(v);
                c.values.push_back(v);
            }
        }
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
        // The set keeps its own copy, so v may be moved afterwards. An empty value is listed like
        // any other, at the place of its first appearance.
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
    // The shown plot stands alone by its position, so other records with the same location texts
    // are not drawn in.
    out.push_back({label("本地块", texts(shown, 6), 1), 6, {shown}});
    const auto& levels = location_levels();
    // Deepest level first: 屯 (5) up to 县 (2).
    const std::pair<int, const char*> named[] = {
        {5, "本组/屯"}, {4, "本村"}, {3, "本乡镇"}, {2, "本县"}};
    std::vector<std::string> own_texts;
    for (std::size_t l = 0; l < levels.size(); ++l) own_texts.push_back(texts(shown, l));
    for (const auto& [level, name] : named) {
        // Without a value at this level the shown plot belongs to no such group, so the scope is
        // left out and the positions of later ones in the list shift; find a scope by its level,
        // not by its index.
        if (own_texts[static_cast<std::size_t>(level)].empty()) continue;
        LocationScope scope;
        scope.level = level;
        for (std::size_t i = 0; i < records.size(); ++i) {
            bool same = true;
            // Compares the wider levels too, so two villages of the same name in different
            // counties stay apart. It also makes each scope contain the narrower ones before it.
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

// Prefers the village scope (level 4) and falls back to the first entry, the shown plot itself. An
// empty list gives 0 as well, so check for that before using the result as an index.
std::size_t default_scope(const std::vector<LocationScope>& scopes) {
    for (std::size_t i = 0; i < scopes.size(); ++i)
        if (scopes[i].level == 4) return i;
    return 0;
}

// Returns a number of levels, not an index: with the village blank and the township (3) filled the
// result is 4. Levels missing from a short `where` count as blank, and 0 is returned when none of
// the three has text, even if wider levels do.
int overview_depth(const std::vector<std::string>& where) {
    for (const int level : {4, 3, 2})  // 村, 乡, 县
        if (static_cast<std::size_t>(level) < where.size() &&
            !trim_blanks(where[static_cast<std::size_t>(level)]).empty())
            return level + 1;
    return 0;
}

}  // namespace sendrilo
