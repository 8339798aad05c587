#pragma once
// Clock times as text, in local time or UTC.

#include <ctime>
#include <string>

namespace sendrilo {

std::tm local_tm(std::time_t t);
// `t` formatted by strftime's `format`, in local time or in UTC.
std::string local_time_text(std::time_t t, const char* format);
std::string utc_time_text(std::time_t t, const char* format);
// A clock time as a person reads it: "12月15日 18:37:41", or "12月15日 18:37" without seconds;
// the year goes in front ("2025年12月15日 …") when it is not `this_year`.
std::string readable_time(const std::tm& tm, bool seconds, int this_year);

}  // namespace sendrilo
