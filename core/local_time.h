#pragma once
// Clock times as text, in local time or UTC.

#include <ctime>
#include <string>

namespace sendrilo {

std::tm local_tm(std::time_t t);
// `t` formatted by strftime's `format`, in local time or in UTC.
std::string local_time_text(std::time_t t, const char* format);
std::string utc_time_text(std::time_t t, const char* format);

}  // namespace sendrilo
