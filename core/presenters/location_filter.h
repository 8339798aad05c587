#pragma once
// Finding a plot by its location in the work window: the cascading lists of the seven location
// fields.

#include "core/model/location_match.h"
#include "core/presenters/work_context.h"

namespace sendrilo {

// A pick in the list of location level `level` (0 = 省 … 6 = 地块): shows the earliest record
// matching the form's texts down to that level and rebuilds the lists below it.
void filter_locations(WorkWindow& w, int level);
inline void filter_province(WorkWindow& w) {
    filter_locations(w, 0);
}
inline void filter_city(WorkWindow& w) {
    filter_locations(w, 1);
}
inline void filter_county(WorkWindow& w) {
    filter_locations(w, 2);
}
inline void filter_township(WorkWindow& w) {
    filter_locations(w, 3);
}
inline void filter_village(WorkWindow& w) {
    filter_locations(w, 4);
}
inline void filter_hamlet(WorkWindow& w) {
    filter_locations(w, 5);
}
inline void filter_plot(WorkWindow& w) {
    filter_locations(w, 6);
}

}  // namespace sendrilo
