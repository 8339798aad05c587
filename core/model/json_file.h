#pragma once
// The data bank's JSON value type and its one fixed file form.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sendrilo {

// Ordered objects: key order is visible to the user (drop-down lists follow it).
using Json = nlohmann::ordered_json;

// Parses any JSON text in UTF-8, including NaN, Infinity and -Infinity (the data bank's files). Nothing on a syntax error;
// `error` then receives a short reason with the byte offset.
std::optional<Json> json_parse(std::string_view text, std::string* error = nullptr);
// The same, read from a file in small pieces: a large data bank is never held twice. Nothing when
// the file cannot be read or does not parse; `error` says which.
std::optional<Json> json_parse_file(const std::filesystem::path& path,
                                    std::string* error = nullptr);

// The same for text from outside (an imported file): strict JSON numbers only (NaN, Infinity
// and the like are refused), and limits checked while parsing, so that a hostile file is refused
// before it costs its size many times over in memory. `hit` says what stopped it; `error` then
// names the place.
struct JsonLimits {
    std::size_t values;      // values in all
    std::size_t depth;       // nested arrays and objects
    std::size_t text_chars;  // characters of one string or key
};
enum class JsonLimitHit { none, values, depth, text, number };
std::optional<Json> json_parse_limited(std::string_view text, const JsonLimits& limits,
                                       JsonLimitHit* hit, std::string* error = nullptr);

// The file form: pure ASCII (\uXXXX escapes, surrogate pairs beyond the BMP), ", " and ": "
// separators, no other white space, no trailing newline, floats in number text, integers plain.
// `utf8` keeps non-ASCII characters as they are (for text meant to be read, e.g. JSON lines on a
// terminal), except the control characters DEL and U+0080–U+009F, which are escaped as well; the
// files are always written in ASCII.
std::string json_dump(const Json& value, bool utf8 = false);
void json_dump_append(std::string& out, const Json& value, bool utf8 = false);
// A float as json_dump_append writes it.
void json_dump_number(std::string& out, double value);
// The same bytes handed to `sink` in pieces of about `chunk` bytes, so that a large document is
// written without a second copy of it in memory. Stops when `sink` returns false.
bool json_dump_chunked(const Json& value, std::size_t chunk,
                       const std::function<bool(std::string_view)>& sink);
// One string in the file form, quotes included.
void json_dump_string(std::string& out, std::string_view text, bool utf8 = false);

// A JSON value that counts as empty: {}, [], "", 0, 0.0, null, false.
bool json_is_empty(const Json& value);

}  // namespace sendrilo
