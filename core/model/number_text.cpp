#include "core/model/number_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace sendrilo {

std::string number_text(long long value) {
    return std::to_string(value);
}

std::string number_text(double value) {
    std::string out;
    append_number_text(out, value);
    return out;
}

void append_number_text(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "nan";
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? "inf" : "-inf";
        return;
    }
    // Shortest round-trip digits in scientific form give us mantissa digits and the exponent.
    char buf[64];
    const char* end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific).ptr;
    const char* p = buf;
    const bool negative = *p == '-';
    if (negative) ++p;
    const char* e = std::find(p, end, 'e');
    char digits[32];
    std::size_t n = 0;
    for (const char* c = p; c < e && n < sizeof digits; ++c)
        if (*c != '.') digits[n++] = *c;
    const char* at = e + 1;
    if (at < end && *at == '+') ++at;
    int exponent = 0;
    std::from_chars(at, end, exponent);
    if (negative) out += '-';
    if (exponent < -4 || exponent >= 16) {
        out += digits[0];
        if (n > 1) {
            out += '.';
            out.append(digits + 1, n - 1);
        }
        out += 'e';
        out += exponent < 0 ? '-' : '+';
        const int magnitude = std::abs(exponent);
        if (magnitude < 10) out += '0';
        char eb[8];
        out.append(eb, std::to_chars(eb, eb + sizeof eb, magnitude).ptr);
        return;
    }
    if (exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out.append(digits, n);
        return;
    }
    const auto int_len = static_cast<std::size_t>(exponent) + 1;
    if (n <= int_len) {
        out.append(digits, n);
        out.append(int_len - n, '0');
        out += ".0";
    } else {
        out.append(digits, int_len);
        out += '.';
        out.append(digits + int_len, n - int_len);
    }
}

void append_number_text(std::string& out, long long value) {
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

void append_number_text(std::string& out, unsigned long long value) {
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

double round_to(double value, int decimals) {
    if (!std::isfinite(value)) return value;
    // Away from a tie the scaled value's nearest integer k decides, and k / 10^d is the double
    // nearest that decimal, as parsing it gives: no text needed.
    static constexpr double kScale[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    if (decimals >= 0 && decimals < 9) {
        const double scale = kScale[decimals];
        const double x = std::fabs(value) * scale;
        if (x < 1e15) {
            const double whole = std::floor(x);
            const double fraction = x - whole;
            if (std::fabs(fraction - 0.5) > 8 * std::numeric_limits<double>::epsilon() * std::max(x, 1.0))
                return std::copysign((fraction > 0.5 ? whole + 1 : whole) / scale, value);
        }
    }
    // to_chars with a precision rounds the exact binary value, ties to even.
    char buf[512];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (res.ec != std::errc()) return value;
    double out = 0.0;
    std::from_chars(buf, res.ptr, out);
    if (out == 0.0) out = std::copysign(0.0, value);
    return out;
}

namespace {

bool is_blank_at(std::string_view s, std::size_t i, std::size_t& len) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        len = 1;
        return true;
    }
    // U+3000 ideographic space and U+00A0 no-break space.
    if (s.substr(i, 3) == "\xE3\x80\x80") {
        len = 3;
        return true;
    }
    if (s.substr(i, 2) == "\xC2\xA0") {
        len = 2;
        return true;
    }
    return false;
}

}  // namespace

std::optional<double> read_number(std::string_view text) {
    // Normalise: drop surrounding blanks, map full-width digits to ASCII.
    text = trim_blanks(text);
    std::string ascii;
    ascii.reserve(text.size());
    std::size_t i = 0;
    const std::size_t end = text.size();
    while (i < end) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ascii += static_cast<char>(c);
            ++i;
            continue;
        }
        // Full-width forms U+FF10..U+FF19 (digits): EF BC 90..99.
        if (end - i >= 3 && c == 0xEF && static_cast<unsigned char>(text[i + 1]) == 0xBC) {
            unsigned char d = static_cast<unsigned char>(text[i + 2]);
            if (d >= 0x90 && d <= 0x99) {
                ascii += static_cast<char>('0' + (d - 0x90));
                i += 3;
                continue;
            }
        }
        return std::nullopt;
    }
    if (ascii.empty()) return std::nullopt;

    std::string lower;
    for (char c : ascii) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string_view body = lower;
    bool negative = false;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    if (body == "inf" || body == "infinity")
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    if (body == "nan") return std::numeric_limits<double>::quiet_NaN();

    // Grammar: digits [. digits] [e [sign] digits], with "_" allowed only between digits.
    std::string clean;
    bool any_digit = false;
    std::size_t k = 0;
    auto digit_run = [&](bool& seen) {
        bool last_digit = false;
        while (k < body.size()) {
            char c = body[k];
            if (std::isdigit(static_cast<unsigned char>(c))) {
                clean += c;
                last_digit = true;
                seen = true;
                ++k;
            } else if (c == '_' && last_digit && k + 1 < body.size() &&
                       std::isdigit(static_cast<unsigned char>(body[k + 1]))) {
                ++k;
                last_digit = false;
            } else {
                break;
            }
        }
    };
    digit_run(any_digit);
    if (k < body.size() && body[k] == '.') {
        clean += '.';
        ++k;
        digit_run(any_digit);
    }
    if (!any_digit) return std::nullopt;
    if (k < body.size() && body[k] == 'e') {
        clean += 'e';
        ++k;
        if (k < body.size() && (body[k] == '+' || body[k] == '-')) clean += body[k++];
        bool exp_digit = false;
        digit_run(exp_digit);
        if (!exp_digit) return std::nullopt;
    }
    if (k != body.size()) return std::nullopt;
    double value = 0.0;
    auto res = std::from_chars(clean.data(), clean.data() + clean.size(), value);
    if (res.ec == std::errc::result_out_of_range) {
        // Overflow reads as infinity, underflow as zero, as strtod does.
        value = std::strtod(clean.c_str(), nullptr);
    } else if (res.ec != std::errc() || res.ptr != clean.data() + clean.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::string_view trim_blanks(std::string_view text) {
    std::size_t i = 0;
    std::size_t len = 0;
    while (i < text.size() && is_blank_at(text, i, len)) i += len;
    text.remove_prefix(i);
    for (;;) {
        if (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
            text.remove_suffix(1);
        else if (text.ends_with("\xE3\x80\x80"))
            text.remove_suffix(3);
        else if (text.ends_with("\xC2\xA0"))
            text.remove_suffix(2);
        else
            return text;
    }
}

std::optional<double> read_table_number(std::string_view text) {
    if (text.find('_') != std::string_view::npos) return std::nullopt;
    std::string ascii;
    ascii.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // U+FF0E full-width point, U+FF0D minus, U+FF0B plus: EF BC 8E / 8D / 8B.
        if (text.substr(i, 2) == "\xEF\xBC" && i + 2 < text.size()) {
            char c = text[i + 2];
            if (c == '\x8E' || c == '\x8D' || c == '\x8B') {
                ascii += c == '\x8E' ? '.' : c == '\x8D' ? '-' : '+';
                i += 2;
                continue;
            }
        }
        ascii += text[i];
    }
    auto value = read_number(ascii);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

}  // namespace sendrilo
