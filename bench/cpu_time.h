#pragma once
// Processor time and medians for the benches: on a shared machine the wall clock says more
// about the neighbours than about the code measured.

#include <sys/resource.h>

#include <algorithm>
#include <vector>

namespace sendrilo::bench {

// User and system time of `who`: RUSAGE_SELF, RUSAGE_THREAD or RUSAGE_CHILDREN (finished ones).
inline double cpu_seconds(int who = RUSAGE_SELF) {
    rusage u{};
    getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace sendrilo::bench
