#pragma once
// Reading UTF-8 text byte by byte, for the places that must repair or refuse bad input.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sendrilo {

// The code point at `i`, moving `i` past it. An invalid, truncated or overlong sequence or an
// encoded surrogate gives nothing and moves `i` one byte on.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& i);

bool is_valid_utf8(std::string_view text);

// Text an XML document can hold: controls other than tab and line ends become blanks, U+FFFE,
// U+FFFF and broken bytes "�"; cut after `max_chars` characters. `replaced` says whether
// anything changed.
std::string xml_safe_text(std::string_view text, bool* replaced = nullptr,
                          std::size_t max_chars = SIZE_MAX);

}  // namespace sendrilo
