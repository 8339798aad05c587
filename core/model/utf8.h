#pragma once
// Reading UTF-8 text byte by byte, for the places that must repair or refuse bad input.

#include <optional>
#include <string_view>

namespace sendrilo {

// The code point at `i`, moving `i` past it. An invalid, truncated or overlong sequence or an
// encoded surrogate gives nothing and moves `i` one byte on.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& i);

bool is_valid_utf8(std::string_view text);

}  // namespace sendrilo
