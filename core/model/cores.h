#pragma once
// How many processors this process may run on (as taskset or a container's cpuset allow), at
// least one: the number of worker threads worth starting.

#include <sched.h>

#include <thread>

namespace sendrilo {

inline unsigned usable_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    const unsigned reported = std::thread::hardware_concurrency();
    return reported > 0 ? reported : 1;
}

}  // namespace sendrilo
