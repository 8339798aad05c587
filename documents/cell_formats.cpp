// Number formats that make a cell show other than its number: dates, written out as the sheet
// shows them ("m\"月\"d\"日\"" shows 46082 as "3月1日"), and percentages (0.0152 shows 1.52%).
// A plot number a spreadsheet took for a date must be stored as the text a person saw, and a
// percentage as the number seen, not as its serial or its fraction.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "documents/soil_table.h"
#include "documents/table_cells.h"

namespace sendrilo {

namespace {

// A Gregorian date. m runs from 1 to 12, so m - 1 is the index into the month names of date_shown.
struct Civil {
    long long y;
    unsigned m, d;
};

// Turns days since 1970-01-01 into a date, counting years from 1 March so that a leap day comes
// last in its year. An era is 400 years, or 146097 days. Serial 46082 arrives as 20513: z becomes
// 739981, era 5, doe 9496, yoe 26, doy 0 and mp 0, which gives 2026-03-01.
Civil civil_from_days(long long z) {
    z += 719468;
    // Integer division cuts towards zero, so a negative z is lowered first to round down. That
    // keeps doe within 0 to 146096.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the era's past leap days out of doe, so that a plain division by 365 gives the year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Counted from March, the month lengths repeat every five months, 153 days in all; mp is 0 for
    // March and 11 for February.
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the counted year that began the March before, so they belong to
    // the next calendar year.
    return {static_cast<long long>(yoe) + era * 400 + (m <= 2), m, d};
}

// Days from 1970-01-01 to the epoch of each date system's day 0.
constexpr long long kDay0Of1900 = -25569;  // 1899-12-30
// Day 0 is itself a date here, so date_shown applies none of its 1900 corrections to this system.
constexpr long long kDay0Of1904 = -24107;  // 1904-01-01

// The format's first section with what shows no date part taken out: quoted and escaped
// literals, [colours] and [$-804] locales ([h] of elapsed hours stays a date part).
bool has_date_part(std::string_view code) {
    bool quoted = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (quoted) {
            if (c == '"') quoted = false;
            continue;
        }
        if (c == '"') {
            quoted = true;
        } else if (c == '\\' || c == '_' || c == '*') {
            // The character after one of these is a literal, a width or a fill, so the d of "\d"
            // is no day.
            ++i;
        } else if (c == ';') {
            // The first section decides alone: in "0;d" the d belongs to another section.
            return false;
        } else if (c == '[') {
            const std::size_t end = code.find(']', i);
            if (end == std::string_view::npos) return false;
            // Read letter by letter, [Red] would pass for a date because of its d; a bracket
            // counts when it holds elapsed hours, minutes or seconds and nothing else.
            const std::string_view inside = code.substr(i + 1, end - i - 1);
            if (inside == "h" || inside == "hh" || inside == "m" || inside == "mm" ||
                inside == "s" || inside == "ss")
                return true;
            i = end;
        } else {
            // Setting bit 0x20 makes an ASCII capital small. The bytes of Chinese characters lie
            // outside ASCII and match no case.
            switch (c | 0x20) {
                case 'y': case 'm': case 'd': case 'h': case 's': return true;
                default: break;
            }
        }
    }
    return false;
}

// Two digits with a leading zero. The remainder also shortens a year: 2026 gives "26".
std::string two(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02u", v % 100);
    return buf;
}

}  // namespace

bool is_date_format(std::string_view code) {
    if (code.empty()) return false;
    std::string lower;
    for (char c : code) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (lower == "general" || lower == "@") return false;
    return has_date_part(code);
}

// Scans like has_date_part, but for a % outside literals and brackets in the first section:
// "0.00%" is a percentage, while a % inside quotes or after a backslash is text.
bool is_percent_format(std::string_view code) {
    bool quoted = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (quoted) {
            quoted = c != '"';
        } else if (c == '"') {
            quoted = true;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;
        } else if (c == '[') {
            const std::size_t end = code.find(']', i);
            if (end == std::string_view::npos) return false;
            i = end;
        } else if (c == ';') {
            return false;
        } else if (c == '%') {
            return true;
        }
    }
    return false;
}

// Sorts a format code into a date, a percentage or neither. The date test comes first, so a code
// with a date part is not marked as a percentage.
CellFormat cell_format(std::string_view code) {
    CellFormat f;
    if (is_date_format(code))
        f.date = std::string(code);
    else
        f.percent = is_percent_format(code);
    // A code of nothing but zeros pads whole numbers: "000" sets zeros to 3. A single "0" pads
    // nothing, and up to 15 digits a double still holds every whole number exactly.
    if (code.size() >= 2 && code.size() <= 15 && code.find_first_not_of('0') == std::string_view::npos)
        f.zeros = code.size();
    return f;
}

// Gives the padded text where padding changes what is seen: 7 under "000" gives "007". 1234 under
// "000" is already long enough and gives nothing, as does a fraction or a negative number.
std::optional<std::string> zero_padded(double value, const CellFormat& format) {
    // Written as !(value >= 0) so that NaN is refused too. The upper bound keeps the cast to long
    // long within range.
    if (format.zeros < 2 || !(value >= 0) || value >= 1e15 || value != std::floor(value))
        return std::nullopt;
    std::string digits = std::to_string(static_cast<long long>(value));
    if (digits.size() >= format.zeros) return std::nullopt;
    return std::string(format.zeros - digits.size(), '0') + digits;
}

// For formats known by number, without a code of their own. Ids 9 and 10 are the built-in
// percentages; an id that is no date leaves the date code empty.
CellFormat builtin_cell_format(unsigned id) {
    CellFormat f;
    f.date = std::string(builtin_date_format(id));
    f.percent = id == 9 || id == 10;
    return f;
}

std::string percent_shown(double fraction) {
    // The percentage as typed: 0.0152 × 100 is 1.5199999999999998 in binary.
    char buf[40];
    // Twelve significant digits hide the binary error, and %g drops trailing zeros, so the
    // format's own count of decimals is not followed: 0.5 shows as 50% under "0.00%" too.
    std::snprintf(buf, sizeof buf, "%.12g%%", fraction * 100);
    return buf;
}

// Gives the code in the same notation date_shown reads, or an empty view for an id that is not a
// date.
std::string_view builtin_date_format(unsigned id) {
    // As a Chinese-language spreadsheet shows its built-in date formats.
    switch (id) {
        case 14: return "yyyy/m/d";
        case 15: return "d-mmm-yy";
        case 16: return "d-mmm";
        case 17: return "mmm-yy";
        case 18: return "h:mm AM/PM";
        case 19: return "h:mm:ss AM/PM";
        case 20: return "h:mm";
        case 21: return "h:mm:ss";
        case 22: return "yyyy/m/d h:mm";
        case 27: case 36: case 50: case 52: case 57: return "yyyy\"年\"m\"月\"";
        case 28: case 29: case 51: case 53: case 54: case 58: return "m\"月\"d\"日\"";
        case 30: return "m-d-yy";
        case 31: return "yyyy\"年\"m\"月\"d\"日\"";
        case 32: return "h\"时\"mm\"分\"";
        case 33: return "h\"时\"mm\"分\"ss\"秒\"";
        case 34: case 55: return "上午/下午h\"时\"mm\"分\"";
        case 35: case 56: return "上午/下午h\"时\"mm\"分\"ss\"秒\"";
        case 45: return "mm:ss";
        case 46: return "[h]:mm:ss";
        case 47: return "mm:ss.0";
        default: return "";
    }
}

// Writes the serial as the format code shows it, walking the code once from left to right. The
// whole part of the serial is the day and the fraction the time; a serial that is not finite or
// lies outside 0 to 2958465 gives empty text.
std::string date_shown(double serial, std::string_view code, bool date1904) {
    if (!std::isfinite(serial) || serial < 0 || serial > 2958465) return "";
    long long day = static_cast<long long>(std::floor(serial));
    long long seconds = std::llround((serial - static_cast<double>(day)) * 86400.0);
    // A fraction just under 1 rounds up to 86400 seconds. It is carried into the day before the
    // date is worked out, or the hour would read 24.
    if (seconds >= 86400) ++day, seconds -= 86400;
    Civil date;
    long long unix_day = day + (date1904 ? kDay0Of1904 : kDay0Of1900);
    // The 1900 system counts a 29 February 1900, so day 0 at 1899-12-30 fits from day 61 on and
    // earlier days are one short: serial 1 becomes -25567, which is 1900-01-01.
    if (!date1904 && day < 60) unix_day += 1;
    if (!date1904 && day == 60)
        date = {1900, 2, 29};  // the day the 1900 system counts that never was
    else
        date = civil_from_days(unix_day);
    const unsigned hour = static_cast<unsigned>(seconds / 3600);
    const unsigned minute = static_cast<unsigned>(seconds / 60 % 60);
    const unsigned second = static_cast<unsigned>(seconds % 60);
    static const char* const kMonths[] = {"January", "February", "March",     "April",
                                          "May",     "June",     "July",      "August",
                                          "September", "October", "November", "December"};
    static const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                        "Thursday", "Friday", "Saturday"};
    static const char* const kChineseDays[] = {"日", "一", "二", "三", "四", "五", "六"};
    const long long weekday_days = (unix_day + 4) % 7;  // 1970-01-01 was a Thursday
    // The remainder of a day before 1970 can be negative, so 7 is added to bring it back to 0
    // (Sunday) to 6.
    const unsigned weekday = static_cast<unsigned>(weekday_days < 0 ? weekday_days + 7 : weekday_days);

    // A twelve-hour clock when the format names its halves.
    const bool twelve = code.find("AM/PM") != std::string_view::npos ||
                        code.find("am/pm") != std::string_view::npos ||
                        code.find("上午/下午") != std::string_view::npos;
    std::string out;
    bool after_hour = false;  // an "m" after "h" is minutes
    for (std::size_t i = 0; i < code.size();) {
        const char c = code[i];
        // Counts how often the letter repeats from here, in either case; the length of the run
        // picks the form shown.
        auto run = [&](char letter) {
            std::size_t n = 0;
            while (i + n < code.size() && (code[i + n] | 0x20) == letter) ++n;
            return n;
        };
        if (c == ';') break;
        if (c == '"') {
            const std::size_t end = code.find('"', i + 1);
            // Without a closing quote the rest of the code is taken as text.
            out += code.substr(i + 1, (end == std::string_view::npos ? code.size() : end) - i - 1);
            i = end == std::string_view::npos ? code.size() : end + 1;
            continue;
        }
        if (c == '\\' && i + 1 < code.size()) {
            out += code[i + 1];
            i += 2;
            continue;
        }
        if ((c == '_' || c == '*') && i + 1 < code.size()) {
            // An underscore stands for a gap as wide as the next character, shown as one space; a
            // fill after * is dropped.
            if (c == '_') out += ' ';
            i += 2;
            continue;
        }
        if (c == '[') {
            const std::size_t end = code.find(']', i);
            if (end == std::string_view::npos) break;
            const std::string_view inside = code.substr(i + 1, end - i - 1);
            // Elapsed hours include the whole days: 1.5 under "[h]:mm" shows 36:00. It counts as
            // an hour, so that the mm after it is read as minutes.
            if (!inside.empty() && (inside[0] | 0x20) == 'h')
                out += std::to_string(day * 24 + hour), after_hour = true;
            else if (!inside.empty() && (inside[0] | 0x20) == 'm')
                out += std::to_string((day * 24 + hour) * 60 + minute);
            else if (!inside.empty() && (inside[0] | 0x20) == 's')
                out += std::to_string(((day * 24 + hour) * 60 + minute) * 60 + second);
            i = end + 1;
            continue;
        }
        // Must come before the switch, which would take the M for a month.
        if (code.substr(i, 5) == "AM/PM" || code.substr(i, 5) == "am/pm") {
            out += hour < 12 ? "AM" : "PM";
            i += 5;
            continue;
        }
        // Four Chinese characters of three UTF-8 bytes each and the slash make 13 bytes.
        if (code.substr(i, 13) == "上午/下午") {
            out += hour < 12 ? "上午" : "下午";
            i += 13;
            continue;
        }
        switch (c | 0x20) {
            case 'y':
            case 'e': {
                const std::size_t n = run(c | 0x20);
                // "yy" shows 26 and "yyyy" 2026; a run of e shows the full year at any length.
                out += n <= 2 && (c | 0x20) == 'y' ? two(static_cast<unsigned>(date.y))
                                                   : std::to_string(date.y);
                i += n;
                after_hour = false;
                continue;
            }
            case 'm': {
                const std::size_t n = run('m');
                // Minutes after an hour or before seconds, else the month.
                std::size_t k = i + n;
                while (k < code.size() && (code[k] == ':' || code[k] == ' ')) ++k;
                // "mm" in "h:mm" and in "mm:ss" is minutes, in "yyyy-mm" the month. Three or more
                // letters are a month even after an hour.
                const bool minutes = n <= 2 && (after_hour || (k < code.size() && (code[k] | 0x20) == 's'));
                if (minutes)
                    out += n == 1 ? std::to_string(minute) : two(minute);
                else if (n == 1)
                    out += std::to_string(date.m);
                else if (n == 2)
                    out += two(date.m);
                else if (n == 3)
                    out += std::string(kMonths[date.m - 1]).substr(0, 3);
                else if (n == 5)
                    out += kMonths[date.m - 1][0];
                else
                    out += kMonths[date.m - 1];
                i += n;
                after_hour = false;
                continue;
            }
            case 'd': {
                const std::size_t n = run('d');
                if (n == 1) out += std::to_string(date.d);
                else if (n == 2) out += two(date.d);
                else if (n == 3) out += std::string(kDays[weekday]).substr(0, 3);
                else out += kDays[weekday];
                i += n;
                after_hour = false;
                continue;
            }
            case 'a':
                // "aaa" shows the bare weekday and "aaaa" puts 星期 before it; a shorter run falls
                // through and is copied as written.
                if (const std::size_t n = run('a'); n >= 3) {
                    out += std::string(n == 3 ? "" : "星期") + kChineseDays[weekday];
                    i += n;
                    continue;
                }
                break;
            case 'h': {
                const std::size_t n = run('h');
                unsigned h = hour;
                // Midnight and noon both show as 12, and 13 shows as 1.
                if (twelve) h = h % 12 == 0 ? 12 : h % 12;
                out += n == 1 ? std::to_string(h) : two(h);
                i += n;
                after_hour = true;
                continue;
            }
            case 's': {
                const std::size_t n = run('s');
                out += n == 1 ? std::to_string(second) : two(second);
                i += n;
                // Tenths after the seconds are always zero at this resolution.
                if (i < code.size() && code[i] == '.') {
                    std::size_t z = i + 1;
                    while (z < code.size() && code[z] == '0') ++z;
                    if (z > i + 1) {
                        out += '.';
                        out.append(z - i - 1, '0');
                        i = z;
                    }
                }
                after_hour = false;
                continue;
            }
            default:
                break;
        }
        // Letters like "G" of General, separators and Chinese text show as written.
        out += c;
        ++i;
    }
    return out;
}

// The pointer leads into the row's own list, so it holds only while that list is unchanged; null
// means the column has no date.
const std::string* shown_date(const SheetRow& row, std::uint32_t column) {
    for (const auto& [c, text] : row.dates)
        if (c == column) return &text;
    return nullptr;
}

bool shown_as_percent(const SheetRow& row, std::uint32_t column) {
    return std::find(row.percents.begin(), row.percents.end(), column) != row.percents.end();
}

// Takes a column counted from the sheet's first one. The binary search relies on the sorted list
// that set_hidden_columns leaves.
bool column_hidden(const Sheet& sheet, std::uint32_t column) {
    return std::binary_search(sheet.hidden_columns.begin(), sheet.hidden_columns.end(), column);
}

// Turns worksheet columns into columns of the sheet, dropping those outside it, so first_column
// and width must be set before. With first_column 2 and width 3, columns 1, 2, 4 and 4 become 0
// and 2.
void set_hidden_columns(Sheet& sheet, const std::vector<std::uint32_t>& worksheet_columns) {
    sheet.hidden_columns.clear();
    for (std::uint32_t c : worksheet_columns)
        if (c >= sheet.first_column && c - sheet.first_column < sheet.width)
            sheet.hidden_columns.push_back(c - sheet.first_column);
    std::sort(sheet.hidden_columns.begin(), sheet.hidden_columns.end());
    sheet.hidden_columns.erase(std::unique(sheet.hidden_columns.begin(), sheet.hidden_columns.end()),
                               sheet.hidden_columns.end());
}

// The three lists number columns alike and must move together, or a date or percentage would
// attach to another cell. No column may be smaller than `by`, as the subtraction would wrap.
void shift_row_columns(SheetRow& row, std::uint32_t by) {
    for (auto& c : row.cells) c.first -= by;
    for (auto& d : row.dates) d.first -= by;
    for (auto& p : row.percents) p -= by;
}

}  // namespace sendrilo
