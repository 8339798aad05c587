#pragma once
// Finding a plot by its location in the work window: the cascading lists of the seven location
// fields.

#include "core/model/location_match.h"
#include "core/presenters/work_context.h"

namespace sendrilo {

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
