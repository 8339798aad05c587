/*
 * Sorts a cell's text or number for one soil value into a SoilText, and tells whether a set of
 * texts writes decimals with a comma. A text is trimmed, brought to ASCII marks by normalised(),
 * then tried as missing, as a detection word, as a limit with a number and last as a plain number.
 * Limits and plain numbers both pass through undressed(), which peels off stars, letters,
 * deviation, percent sign and commas. Plain numbers and number cells end in checked(), which
 * applies the factor and then the range. The word tests expect normalised text, so this order must
 * stay.
 */
#include "core/model/soil_value_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "core/model/number_text.h"

namespace sendrilo {

namespace {

// `from` is one character in UTF-8 and `to` a single ASCII byte, so a replacement never lengthens
// the text.
struct Replacement {
    std::string_view from;
    char to;
};
// Marks typed with a Chinese input method, and dashes, as their ASCII forms.
constexpr Replacement kReplacements[] = {
    {"\xE3\x80\x82", '.'},  // 。
    {"\xEF\xBC\x8E", '.'},  // ．
    {"\xEF\xBC\x8C", ','},  // ，
    {"\xEF\xBC\x8A", '*'},  // ＊
    {"\xEF\xBC\x85", '%'},  // ％
    {"\xEF\xBC\x9C", '<'},  // ＜
    {"\xEF\xB9\xA4", '<'},  // ﹤
    {"\xE2\x89\xA4", '<'},  // ≤
    {"\xEF\xBC\x8D", '-'},  // －
    {"\xE2\x88\x92", '-'},  // −
    {"\xE2\x80\x94", '-'},  // —
    {"\xE2\x80\x93", '-'},  // –
    {"\xEF\xBC\x8B", '+'},  // ＋
    {"\xEF\xBC\x8F", '/'},  // ／
    {"\xEF\xBC\x83", '#'},  // ＃
    {"\xEF\xBC\x81", '!'},  // ！
    {"\xEF\xBC\x9F", '?'},  // ？
    {"\xC2\xB1", '~'},      // ± (a mark no number holds, split on below)
};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The text with full-width digits, letters and marks in ASCII, and blanks kept only between
// two digits ("22.8 a" is "22.8a", "5 4" stays "5 4" and does not read).
std::string normalised(std::string_view text) {
    // First pass: sequences to ASCII, other bytes copied singly. No match can begin inside another
    // character, because the sequences looked for start with a lead byte (EF, E3, E2, C2), which
    // valid UTF-8 never uses as a continuation byte.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // Full-width digits and letters: EF BC 90..99 (0-9), EF BC A1..BA (A-Z), EF BD 81..9A (a-z).
        if (text.size() - i >= 3 && static_cast<unsigned char>(text[i]) == 0xEF) {
            auto b1 = static_cast<unsigned char>(text[i + 1]);
            auto b2 = static_cast<unsigned char>(text[i + 2]);
            if (b1 == 0xBC && b2 >= 0x90 && b2 <= 0x99) {
                // "５" is EF BC 95: 0x95 - 0x90 = 5, which gives '5'.
                out += static_cast<char>('0' + (b2 - 0x90));
                i += 3;
                continue;
            }
            if (b1 == 0xBC && b2 >= 0xA1 && b2 <= 0xBA) {
                out += static_cast<char>('A' + (b2 - 0xA1));
                i += 3;
                continue;
            }
            if (b1 == 0xBD && b2 >= 0x81 && b2 <= 0x9A) {
                out += static_cast<char>('a' + (b2 - 0x81));
                i += 3;
                continue;
            }
        }
        bool replaced = false;
        for (const auto& r : kReplacements) {
            if (text.substr(i, r.from.size()) == r.from) {
                out += r.to;
                i += r.from.size();
                replaced = true;
                break;
            }
        }
        if (replaced) continue;
        if (text.substr(i, 3) == "\xE3\x80\x80" || text.substr(i, 2) == "\xC2\xA0") {
            out += ' ';
            i += text[i] == '\xE3' ? 3 : 2;
            continue;
        }
        out += text[i++];
    }
    std::string kept;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == ' ' || out[i] == '\t') {
            // A run of blanks shrinks to one: in "5  4" the first blank is followed by a blank and
            // dropped, the second stands between 5 and 4 and stays.
            if (!kept.empty() && is_digit(kept.back()) && i + 1 < out.size() && is_digit(out[i + 1]))
                kept += ' ';
            continue;
        }
        kept += out[i];
    }
    return kept;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Expects normalised text: a full-width or long dash is '-' by now and "N / A" has lost its
// blanks, so the ASCII tests cover them.
bool is_missing(const std::string& s) {
    if (s.empty()) return true;
    if (std::all_of(s.begin(), s.end(), [](char c) { return c == '-'; })) return true;
    if (std::all_of(s.begin(), s.end(), [](char c) { return c == '/' || c == '\\'; })) return true;
    if (std::all_of(s.begin(), s.end(), [](char c) { return c == '.'; })) return true;
    // A spreadsheet's error value: #DIV/0!, #VALUE!, #N/A, #REF!, #NAME?, #NUM!, #NULL!.
    const std::string u = upper(s);
    if (u.size() > 1 && u[0] == '#' && (u.back() == '!' || u.back() == '?' || u == "#N/A"))
        return true;
    // The whole text must equal a word: "未检测" (not tested) is missing, while "未检出" (not detected)
    // is a result and is left to detection_word().
    for (std::string_view word : {"N/A", "NA", "无", "空", "缺测", "缺失", "未测", "未测定",
                                  "未检测", "未分析", "…", "……"})
        if (u == word) return true;
    return false;
}

// The number of a dressed text, or nothing; `why` collects the dress taken off.
std::optional<double> undressed(std::string s, const SoilTextContext& context,
                                std::vector<std::string>& notes, std::string& why);

bool detection_word(const std::string& s) {
    const std::string u = upper(s);
    for (std::string_view w : {"ND", "N.D.", "N.D", "N.D.)", "BDL", "<DL", "<LOD", "<LOQ"})
        if (u == w) return true;
    for (std::string_view w : {"未检出", "痕量", "痕迹", "低于检出限", "检出限以下", "小于检出限"})
        if (s.starts_with(w)) return true;
    return false;
}

// Takes one to three letters a–g off the end of `s` and returns them; otherwise returns "" and
// leaves `s` alone. "22.8ab" becomes "22.8" and gives "ab"; "5mg" stays whole, as m is outside
// a–g. A digit must stand before the letters, so a text of letters alone is not touched.
std::string dress_of_letters(std::string& s) {
    // Counting up to four is enough to tell that there are more than three.
    std::size_t n = 0;
    while (n < s.size() && n < 4 && is_letter(s[s.size() - 1 - n])) ++n;
    if (n == 0 || n > 3 || n == s.size()) return "";
    const std::string letters = s.substr(s.size() - n);
    if (!is_digit(s[s.size() - n - 1])) return "";
    for (char c : letters)
        if (!((c >= 'a' && c <= 'g') || (c >= 'A' && c <= 'G'))) return "";
    // "1e" or "5E" could be an exponent cut short; "e"/"E" alone after digits stays a letter.
    s.resize(s.size() - n);
    return letters;
}

bool strip_stars(std::string& s) {
    bool any = false;
    while (!s.empty() && s.back() == '*') {
        s.pop_back();
        any = true;
    }
    return any;
}

// "1,230" and "12,345.6": a comma between groups of three.
bool thousands(const std::string& s) {
    // One to three digits must stand before the first comma, and exactly three after each comma up
    // to the point or the end. "1,230" passes: the comma at 1 moves i to 5, the end. "42,6" fails:
    // 2 + 4 lies beyond 4.
    std::size_t start = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    std::size_t end = s.find('.');
    if (end == std::string::npos) end = s.size();
    std::size_t first = s.find(',', start);
    if (first == std::string::npos || first == start || first - start > 3) return false;
    for (std::size_t i = start; i < first; ++i)
        if (!is_digit(s[i])) return false;
    std::size_t i = first;
    while (i < end) {
        if (s[i] != ',' || i + 4 > end) return false;
        for (std::size_t k = i + 1; k < i + 4; ++k)
            if (!is_digit(s[k])) return false;
        i += 4;
    }
    return i == end;
}

// Peels `s` step by step and reads what is left. `notes` gets an entry for each piece of dress
// removed, and `why` is set on every way out that returns nothing. After a failure `notes` may be
// partly filled, so only `why` counts then.
std::optional<double> undressed(std::string s, const SoilTextContext& context,
                                std::vector<std::string>& notes, std::string& why) {
    if (strip_stars(s)) notes.push_back("去掉星号");
    std::string letters = dress_of_letters(s);
    // Stars may stand on either side of the letters: "22.8a*" loses its star above, "22.8*a" only
    // now that the letter is off.
    if (strip_stars(s)) notes.push_back("去掉星号");
    // Mean and deviation: "0.39±0.02", "0.39+-0.02", "0.39+/-0.02".
    std::size_t pm = s.find('~');
    std::size_t pm_len = 1;
    if (pm == std::string::npos) {
        for (std::string_view mark : {"+/-", "+-"})
            if (auto at = s.find(mark); at != std::string::npos && at > 0) {
                pm = at;
                pm_len = mark.size();
                break;
            }
    }
    if (pm != std::string::npos) {
        std::string deviation = s.substr(pm + pm_len);
        dress_of_letters(deviation);
        if (deviation.ends_with('%')) deviation.pop_back();
        // The deviation must read as a number although it is then dropped; otherwise any text
        // after the mark would pass unnoticed.
        if (!read_table_number(deviation) || pm == 0) {
            why = "平均值±偏差写法不明";
            return std::nullopt;
        }
        s.resize(pm);
        notes.push_back("取平均值（去掉 ±" + deviation + "）");
        // The letters may follow the mean instead: "0.39a±0.02" leaves "0.39a" here, while the
        // first try saw only the end of the whole text.
        if (letters.empty()) letters = dress_of_letters(s);
    }
    if (!letters.empty()) notes.push_back("去掉显著性字母“" + letters + "”");
    if (s.ends_with('%')) {
        // In a column with another unit, dropping the sign would silently change what the number
        // means.
        if (!context.percent_unit) {
            why = "带 %，但本列单位不是 %";
            return std::nullopt;
        }
        s.pop_back();
        notes.push_back("去掉 %");
    }
    if (s.find(',') != std::string::npos) {
        if (context.decimal_comma) {
            if (std::count(s.begin(), s.end(), ',') != 1) {
                why = "逗号不止一个";
                return std::nullopt;
            }
            // Points go first, as thousands marks: "1.234,5" becomes "1234,5", then "1234.5". The
            // other way round, the new decimal point would be erased too.
            s.erase(std::remove(s.begin(), s.end(), '.'), s.end());
            std::replace(s.begin(), s.end(), ',', '.');
            notes.push_back("小数逗号");
        } else if (thousands(s)) {
            s.erase(std::remove(s.begin(), s.end(), ','), s.end());
            notes.push_back("去掉千位分隔符");
        } else {
            why = "逗号既不是小数点也不是千位分隔符";
            return std::nullopt;
        }
    }
    if (auto n = read_table_number(s)) return n;
    if (std::count(s.begin(), s.end(), '.') > 1) {
        why = "小数点不止一个";
        return std::nullopt;
    }
    bool digits = std::any_of(s.begin(), s.end(), is_digit);
    auto letter = std::find_if(s.begin(), s.end(), is_letter);
    if (digits && letter != s.end()) {
        why = std::string("数字中混有字母“") + *letter + "”";
        return std::nullopt;
    }
    why = "不是数值";
    return std::nullopt;
}

std::string joined(const std::vector<std::string>& notes) {
    std::string out;
    for (const auto& n : notes) out += (out.empty() ? "" : "，") + n;
    return out;
}

SoilText questionable(std::string text, std::string why) {
    SoilText r;
    r.kind = SoilTextKind::Questionable;
    r.text = std::move(text);
    r.why = std::move(why);
    return r;
}

// The range check of a number in the column's unit.
SoilText checked(double number, const SoilValueInfo& value, double factor, std::string text,
                 std::string dress) {
    const double v = number * factor;
    // Must come before the range test: NaN compares false with both limits and would pass as a
    // number.
    if (!std::isfinite(v)) return questionable(std::move(text), "不是有限的数值");
    // Organic matter and pH refuse 0 although their range starts there; for a nutrient 0 stays a
    // Number.
    if (v == 0 && !value.zero_is_empty)
        return questionable(std::move(text), std::string(value.label) + "为 0，不是测定值");
    const PlausibleRange range = plausible_range(value);
    if (v < range.low || v > range.high) {
        std::string why = "超出合理范围 " + plausible_range_text(value);
        if (factor != 1) why += "（换算后为 " + number_text(v) + "）";
        return questionable(std::move(text), std::move(why));
    }
    SoilText r;
    r.kind = SoilTextKind::Number;
    r.number = v;
    r.text = std::move(text);
    r.why = std::move(dress);
    return r;
}

}  // namespace

Json SoilText::stored() const {
    switch (kind) {
        case SoilTextKind::Number:
            return number;
        case SoilTextKind::DetectionLimit:
            return text;
        case SoilTextKind::Missing:
        case SoilTextKind::Questionable:
            break;
    }
    return "";
}

PlausibleRange plausible_range(const SoilValueInfo& value) {
    // Wide enough for saline, calcareous, peat and paddy soils; a value beyond is a typing or
    // unit fault, not a soil.
    static const std::map<std::string_view, PlausibleRange> ranges{
        {"氮", {0, 1000}},  {"磷", {0, 500}},   {"钾", {0, 3000}},  {"钙", {0, 100}},
        {"镁", {0, 50}},    {"硫", {0, 2000}},  {"硼", {0, 50}},    {"钼", {0, 20}},
        {"铁", {0, 1000}},  {"锌", {0, 200}},   {"铜", {0, 200}},   {"锰", {0, 1000}},
        {"氯", {0, 100}},   {"钴", {0, 50}},    {"硅", {0, 2000}},  {"有机质", {0, 1000}},
        {"pH", {0, 14}},    {"硒", {0, 20}},    {"钠", {0, 100}},
    };
    if (auto it = ranges.find(value.record_key); it != ranges.end()) return it->second;
    // A key without an entry still gets a range, one that refuses negatives and little else.
    return {0, 1e9};
}

std::string plausible_range_text(const SoilValueInfo& value) {
    const PlausibleRange r = plausible_range(value);
    auto n = [](double d) {
        return d == std::floor(d) ? number_text(static_cast<long long>(d)) : number_text(d);
    };
    std::string out = n(r.low) + "–" + n(r.high);
    if (*value.unit) out += std::string(" ") + value.unit;
    return out;
}

SoilText classify_soil_number(double number, const SoilValueInfo& value, double factor) {
    SoilText r = checked(number, value, factor, "", "");
    // The text is written only where it is shown: a county's table has a million numbers.
    if (r.kind == SoilTextKind::Questionable) r.text = number_text(number);
    return r;
}

SoilText classify_soil_text(std::string_view written, const SoilValueInfo& value,
                            const SoilTextContext& context) {
    // `text` keeps what was written, for showing and storing; only `s` is taken apart. "＜0.05" is
    // tested as "<0.05" but kept with its full-width mark.
    const std::string text(trim_blanks(written));
    const std::string s = normalised(text);
    if (is_missing(s)) {
        SoilText r;
        r.kind = SoilTextKind::Missing;
        r.text = text;
        return r;
    }
    // Must come before the '<' branch: "<LOD" and "低于检出限" begin like a limit with a number and
    // would be refused there for want of one.
    if (detection_word(s)) {
        SoilText r;
        r.kind = SoilTextKind::DetectionLimit;
        r.text = text;
        return r;
    }
    if (s[0] == '<' || s.starts_with("小于") || s.starts_with("低于")) {
        std::string rest = s.substr(s[0] == '<' ? 1 : std::string_view("小于").size());
        if (!rest.empty() && rest[0] == '=') rest.erase(0, 1);
        std::vector<std::string> notes;
        std::string why;
        // A limit may be dressed too: "<0.05*" gives 0.05. Its `notes` go no further, so `why`
        // stays empty in the result.
        auto limit = undressed(rest, context, notes, why);
        if (!limit) return questionable(text, "检出限写法不明：" + why);
        const double v = *limit * context.factor;
        if (v < 0 || v > plausible_range(value).high)
            return questionable(text, "检出限超出合理范围 " + plausible_range_text(value));
        SoilText r;
        r.kind = SoilTextKind::DetectionLimit;
        r.text = text;
        r.number = v;  // the limit, which the value is below
        return r;
    }
    std::vector<std::string> notes;
    std::string why;
    auto n = undressed(s, context, notes, why);
    if (!n) return questionable(text, why);
    return checked(*n, value, context.factor, text, joined(notes));
}

bool uses_decimal_comma(const std::vector<std::string_view>& texts) {
    // One text that reads with a point and has no comma settles the answer as false, even after
    // decimal commas were found, so `comma` is returned only once all texts are seen. An empty
    // list gives false.
    bool comma = false;
    for (std::string_view t : texts) {
        std::string s = normalised(trim_blanks(t));
        dress_of_letters(s);
        strip_stars(s);
        if (s.empty()) continue;
        const auto c = s.find(',');
        const auto p = s.find('.');
        if (c == std::string::npos) {
            if (p != std::string::npos && read_table_number(s)) return false;
            continue;
        }
        if (p != std::string::npos || s.find(',', c + 1) != std::string::npos) continue;
        std::string as_point = s;
        as_point[c] = '.';
        if (!read_table_number(as_point)) continue;
        // "1,230" may be a thousands separator; "42,6" and "0,390" are decimals.
        const std::size_t start = (s[0] == '-' || s[0] == '+') ? 1 : 0;
        // "42,6" has one digit after the comma, which no thousands mark allows. "0,390" has three,
        // but the comma at 1 follows a '0', so it is a decimal. "1,230" has three and no leading
        // zero, and leaves `comma` as it was.
        const bool leading_zero = c == start + 1 && s[start] == '0';
        if (s.size() - c - 1 != 3 || leading_zero) comma = true;
    }
    return comma;
}

}  // namespace sendrilo
