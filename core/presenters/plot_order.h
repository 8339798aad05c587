#pragma once
// Sort keys of the table of plots: made once per sort, one per record, so that a sort over a
// million rows compares numbers instead of building texts for every comparison.

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/model/record_table.h"

namespace sendrilo {

struct PlotSortKey {
    std::uint32_t group = 0;  // 0: numbers (or a location's rank), 1: texts after them
    double value = 0;
    bool operator<(const PlotSortKey& o) const {
        return group != o.group ? group < o.group : value < o.value;
    }
};

// A location level (0 = 省 … 6 = 地块): the rank of each record's text among the distinct texts
// of that level, ordered as the table compares texts shown (UTF-16 code units).
std::vector<PlotSortKey> location_sort_keys(const RecordTable& records, std::size_t level);

// A soil value under `key`: numbers by value, then everything else by its text as shown (a
// detection limit such as "<0.1"; no result is the empty text), ranked as above.
std::vector<PlotSortKey> soil_sort_keys(const RecordTable& records, std::string_view key);

// `rows` in the order of their keys (row r's key is keys[r]), rows of equal keys in the order
// they came, ascending or descending. Ranks (a location column's keys) are placed by counting.
void order_rows(std::vector<int>& rows, const std::vector<PlotSortKey>& keys, bool descending);

}  // namespace sendrilo
