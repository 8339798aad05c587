#include "core/model/local_time.h"

namespace sendrilo {

namespace {

std::tm broken_down(std::time_t t, bool utc) {
    std::tm tm{};
#ifdef _WIN32
    utc ? gmtime_s(&tm, &t) : localtime_s(&tm, &t);
#else
    utc ? ::gmtime_r(&t, &tm) : ::localtime_r(&t, &tm);
#endif
    return tm;
}

std::string format_tm(const std::tm& tm, const char* format) {
    char buf[128];
    std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
    return std::string(buf, n);
}

}  // namespace

std::tm local_tm(std::time_t t) {
    return broken_down(t, false);
}

std::string local_time_text(std::time_t t, const char* format) {
    return format_tm(broken_down(t, false), format);
}

std::string utc_time_text(std::time_t t, const char* format) {
    return format_tm(broken_down(t, true), format);
}

std::string readable_time(const std::tm& tm, bool seconds, int this_year) {
    std::string out;
    if (tm.tm_year + 1900 != this_year) out = std::to_string(tm.tm_year + 1900) + "年";
    out += std::to_string(tm.tm_mon + 1) + "月" + std::to_string(tm.tm_mday) + "日 ";
    return out + format_tm(tm, seconds ? "%H:%M:%S" : "%H:%M");
}

}  // namespace sendrilo
