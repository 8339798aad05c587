#include "core/presenters/plot_order.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <utility>

#include "core/model/locations.h"
#include "core/model/nutrient_text.h"

namespace sendrilo {

namespace {

// A byte of UTF-8 text such that byte order is UTF-16 code unit order (how QString compares):
// the lead bytes of U+E000..U+FFFF are moved above those of the code points beyond U+FFFF,
// which UTF-16 writes as surrogates below U+E000.
inline unsigned char unit_order(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b == 0xEE ? 0xF5 : b == 0xEF ? 0xF6 : b;
}

// Texts of some rows, ranked: rows holding the same text get the same key. The distinct texts
// are found by hashing, then sorted on their first eight bytes after the prefix all share,
// read as one number, and only on a tie byte by byte.
class TextRanks {
  public:
    explicit TextRanks(std::size_t rows) {
        std::size_t slots = 64;
        while (slots < 2 * rows) slots *= 2;
        slots_.assign(slots, kFree);
        added_.reserve(rows);
        rows_.reserve(rows);
        distinct_.reserve(rows);  // untouched memory costs nothing when few texts are distinct
    }
    void add(std::uint32_t row, std::string_view text) {
        added_.push_back(row);
        if (!rows_.empty() && text == distinct_[rows_.back()].text) {  // a run of one village
            rows_.push_back(rows_.back());
            return;
        }
        const std::size_t hash = std::hash<std::string_view>{}(text);
        std::size_t at = hash & (slots_.size() - 1);
        for (; slots_[at] != kFree; at = (at + 1) & (slots_.size() - 1)) {
            const Text& t = distinct_[slots_[at]];
            if (t.hash == hash && t.text == text) break;
        }
        if (slots_[at] == kFree) {
            slots_[at] = static_cast<std::uint32_t>(distinct_.size());
            distinct_.push_back({text, 0, hash});
        }
        rows_.push_back(slots_[at]);
    }
    // Keeps a text made for the purpose alive while it is ranked.
    void add(std::uint32_t row, std::string text) { add(row, std::string_view(made_.emplace_back(std::move(text)))); }

    // Sets keys[row] to {group, rank} for the rows added, in the order they were added.
    void rank_into(std::vector<PlotSortKey>& keys, std::uint32_t group) {
        std::size_t common = distinct_.empty() ? 0 : distinct_.front().text.size();
        for (const Text& t : distinct_) {
            const std::string_view first = distinct_.front().text.substr(0, common);
            common = static_cast<std::size_t>(
                std::mismatch(first.begin(), first.end(), t.text.begin(), t.text.end()).first -
                first.begin());
        }
        for (Text& t : distinct_) {
            for (std::size_t i = 0; i < 8; ++i)
                t.head = (t.head << 8) | (common + i < t.text.size() ? unit_order(t.text[common + i]) : 0);
        }
        // Sorted as (head, id) pairs side by side in memory; ties on the head read the texts.
        std::vector<std::pair<std::uint64_t, std::uint32_t>> order(distinct_.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = {distinct_[i].head, static_cast<std::uint32_t>(i)};
        std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
            if (a.first != b.first) return a.first < b.first;
            const std::string_view x = distinct_[a.second].text, y = distinct_[b.second].text;
            const auto from = static_cast<std::ptrdiff_t>(common);
            return std::lexicographical_compare(
                x.begin() + from, x.end(), y.begin() + from, y.end(),
                [](char p, char q) { return unit_order(p) < unit_order(q); });
        });
        std::vector<double> rank(distinct_.size());
        for (std::size_t i = 0; i < order.size(); ++i) rank[order[i].second] = static_cast<double>(i);
        for (std::size_t i = 0; i < rows_.size(); ++i) keys[added_[i]] = {group, rank[rows_[i]]};
    }

  private:
    static constexpr std::uint32_t kFree = UINT32_MAX;
    struct Text {
        std::string_view text;
        std::uint64_t head;
        std::size_t hash;
    };
    std::vector<Text> distinct_;
    std::vector<std::uint32_t> slots_;
    std::vector<std::uint32_t> added_;  // the rows added
    std::vector<std::uint32_t> rows_;   // the distinct text of each
    std::deque<std::string> made_;
};

}  // namespace

std::vector<PlotSortKey> location_sort_keys(const RecordTable& records, std::size_t level) {
    std::vector<PlotSortKey> keys(records.size());
    const auto id = records.key_id(location_levels()[level]);
    if (!id) return keys;
    const LocationTexts texts(records);
    TextRanks ranks(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto row = static_cast<std::uint32_t>(i);
        if (auto text = records.text(i, *id))
            ranks.add(row, *text);
        else
            ranks.add(row, texts(i, level));
    }
    ranks.rank_into(keys, 0);
    return keys;
}

std::vector<PlotSortKey> soil_sort_keys(const RecordTable& records, std::string_view key) {
    std::vector<PlotSortKey> keys(records.size(), {1, 0});
    const auto id = records.key_id(key);
    if (!id) return keys;
    TextRanks ranks(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto row = static_cast<std::uint32_t>(i);
        if (auto text = records.text(i, *id)) {
            ranks.add(row, *text);
            continue;
        }
        const auto v = records.value(i, *id);
        if (v && v->is_number())
            keys[i] = {0, v->get<double>()};
        else
            ranks.add(row, v ? value_text(*v) : std::string());
    }
    ranks.rank_into(keys, 1);
    return keys;
}

void order_rows(std::vector<int>& rows, const std::vector<PlotSortKey>& keys, bool descending) {
    auto key_of = [&](int r) {
        const auto i = static_cast<std::size_t>(r);
        return i < keys.size() ? keys[i] : PlotSortKey{};
    };
    // A location column's keys are ranks 0, 1, 2, …: the rows are placed by counting, in order.
    double top = 0;
    bool ranks = true;
    for (int r : rows) {
        const PlotSortKey k = key_of(r);
        if (k.group != 0 || k.value < 0 || k.value >= 4294967295.0 || k.value != std::floor(k.value)) {
            ranks = false;
            break;
        }
        top = std::max(top, k.value);
    }
    if (ranks && !rows.empty()) {
        const auto buckets = static_cast<std::size_t>(top) + 1;
        std::vector<std::uint32_t> start(buckets + 1, 0);
        for (int r : rows) ++start[static_cast<std::size_t>(key_of(r).value) + 1];
        if (descending) {
            // Bucket b starts after every row of a higher rank.
            std::vector<std::uint32_t> counts(start.begin() + 1, start.end());
            std::uint32_t at = 0;
            for (std::size_t b = buckets; b-- > 0;) {
                start[b] = at;
                at += counts[b];
            }
        } else {
            for (std::size_t b = 1; b <= buckets; ++b) start[b] += start[b - 1];
        }
        std::vector<int> placed(rows.size());
        for (int r : rows) placed[start[static_cast<std::size_t>(key_of(r).value)]++] = r;
        rows = std::move(placed);
        return;
    }
    // Each row with its key side by side: the sort then reads memory in order.
    std::vector<std::pair<PlotSortKey, int>> keyed(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) keyed[i] = {key_of(rows[i]), rows[i]};
    if (descending)
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return b.first < a.first; });
    else
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = keyed[i].second;
}

}  // namespace sendrilo
