#include "core/model/utf8.h"

namespace sendrilo {

std::optional<char32_t> next_code_point(std::string_view s, std::size_t& i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    std::size_t extra = 0;
    char32_t code = 0;
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        code = c & 0x07;
    } else {
        ++i;
        return std::nullopt;
    }
    if (s.size() - i <= extra) {
        ++i;
        return std::nullopt;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
        const unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return std::nullopt;
        }
        code = (code << 6) | (cc & 0x3F);
    }
    static const char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (code < kMin[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        ++i;
        return std::nullopt;
    }
    i += extra + 1;
    return code;
}

std::string xml_safe_text(std::string_view s, bool* replaced, std::size_t max_chars) {
    std::string out;
    out.reserve(s.size());
    bool changed = false;
    std::size_t chars = 0;
    std::size_t i = 0;
    while (i < s.size() && chars < max_chars) {
        const std::size_t start = i;
        const auto point = next_code_point(s, i);
        if (!point || *point == 0xFFFE || *point == 0xFFFF) {
            out += "\xEF\xBF\xBD";
            changed = true;
        } else if (*point < 0x20 && *point != '\t' && *point != '\n' && *point != '\r') {
            out += ' ';
            changed = true;
        } else {
            out.append(s, start, i - start);
        }
        ++chars;
    }
    if (i < s.size()) changed = true;
    if (replaced) *replaced = changed;
    return out;
}

bool is_valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size())
        if (!next_code_point(s, i)) return false;
    return true;
}

}  // namespace sendrilo
