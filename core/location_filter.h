#pragma once
// Finding a plot by its location: the cascading lists of the seven location fields, and the
// match that the lists, the filters and the batch formula share.

#include <cstddef>
#include <string>
#include <vector>

#include "core/locations.h"
#include "core/work_window.h"

namespace sendrilo {

// The record sequence "土壤养分", or nothing when the data bank lacks it or it is no sequence.
const Json* soil_records(const AppState& state);

// Positions of the records whose value at every level 0..texts.size()-1 contains that level's
// text, in data bank order. An empty text matches everything.
std::vector<std::size_t> matching_records(const Json& records,
                                          const std::vector<std::string>& texts);

// The distinct values at `level` of the records at `positions`, in order of first appearance.
std::vector<std::string> distinct_location_values(const Json& records,
                                                  const std::vector<std::size_t>& positions,
                                                  const std::string& level);

// A pick in the list of location level `level` (0 = 省 … 6 = 地块): shows the earliest record
// matching the form's texts down to that level and rebuilds the lists below it.
void 筛选(WorkWindow& w, int level);
inline void 筛选省(WorkWindow& w) {
    筛选(w, 0);
}
inline void 筛选市(WorkWindow& w) {
    筛选(w, 1);
}
inline void 筛选县(WorkWindow& w) {
    筛选(w, 2);
}
inline void 筛选乡(WorkWindow& w) {
    筛选(w, 3);
}
inline void 筛选村(WorkWindow& w) {
    筛选(w, 4);
}
inline void 筛选屯(WorkWindow& w) {
    筛选(w, 5);
}
inline void 筛选地块(WorkWindow& w) {
    筛选(w, 6);
}

}  // namespace sendrilo
