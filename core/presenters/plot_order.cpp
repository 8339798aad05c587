#include "core/presenters/plot_order.h"

#include <algorithm>
#include <deque>
#include <string>
#include <utility>

#include "core/model/locations.h"
#include "core/model/nutrient_text.h"
#include "core/model/utf8.h"

namespace sendrilo {

namespace {

// Texts of some rows, ranked: rows holding the same text get the same key.
class TextRanks {
  public:
    void add(std::uint32_t row, std::string_view text) {
        // Without a four-byte sequence UTF-16 order is byte order, far quicker to compare.
        for (char c : text) wide_ = wide_ || static_cast<unsigned char>(c) >= 0xF0;
        texts_.emplace_back(text, row);
    }
    // Keeps a text made for the purpose alive while it is ranked.
    void add(std::uint32_t row, std::string text) { add(row, std::string_view(made_.emplace_back(std::move(text)))); }

    void rank_into(std::vector<PlotSortKey>& keys, std::uint32_t group) {
        auto by_text = [](const auto& a, const auto& b) { return a.first < b.first; };
        auto by_units = [](const auto& a, const auto& b) { return utf16_less(a.first, b.first); };
        if (wide_)
            std::sort(texts_.begin(), texts_.end(), by_units);
        else
            std::sort(texts_.begin(), texts_.end(), by_text);
        double rank = 0;
        for (std::size_t i = 0; i < texts_.size(); ++i) {
            if (i > 0 && texts_[i].first != texts_[i - 1].first) ++rank;
            keys[texts_[i].second] = {group, rank};
        }
    }

  private:
    std::vector<std::pair<std::string_view, std::uint32_t>> texts_;
    std::deque<std::string> made_;
    bool wide_ = false;
};

}  // namespace

std::vector<PlotSortKey> location_sort_keys(const RecordTable& records, std::size_t level) {
    std::vector<PlotSortKey> keys(records.size());
    const auto id = records.key_id(location_levels()[level]);
    if (!id) return keys;
    const LocationTexts texts(records);
    TextRanks ranks;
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
    TextRanks ranks;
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

}  // namespace sendrilo
