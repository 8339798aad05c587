#pragma once
// The one-line text form of a fertiliser's nutrient map, e.g. "N:15.0,P₂O₅:15.0,K₂O:15.0".

#include <string>
#include <string_view>
#include <vector>

#include "core/model/json_file.h"

namespace sendrilo {

// How value_text writes what is not a plain text or a finite non-zero number.
struct ValueTextStyle {
    std::string_view null_text = "None";
    bool json_booleans = false;           // "true"/"false" rather than "True"/"False"
    bool json_non_finite = false;         // "NaN", "Infinity" rather than "nan", "inf"
    std::string_view zero_text = {};      // when not empty, what a zero shows as
    bool texts_and_numbers_only = false;  // anything else is the empty text
};
// The content texts of the catalogue.
inline constexpr ValueTextStyle kContentText{};
// A field or table cell: nothing for null.
inline constexpr ValueTextStyle kFieldText{.null_text = "", .json_booleans = true};
// Every value but a text as JSON writes it.
inline constexpr ValueTextStyle kJsonText{
    .null_text = "null", .json_booleans = true, .json_non_finite = true};

// A stored value as fields and texts show it: number text, a text unchanged.
std::string value_text(const Json& value, const ValueTextStyle& style = kContentText);
// The same text built from a nutrient map.
std::string nutrient_map_text(const Json& nutrients);
// Reads a typed content text: full-width and ";" separators, 2/5 in names become ₂/₅.
Json parse_nutrient_map(const std::string& text);

// The nutrient symbols a content text may name, in the order messages list them.
const std::vector<std::string>& known_nutrient_symbols();
// The symbol a typed name stands for, in any case and with plain digits ("k2o" -> "K₂O",
// " p2o5" -> "P₂O₅"); "" when it is none of the known ones.
std::string nutrient_symbol(std::string_view typed);

// A typed content text read for storing: every member a known symbol and a number within the
// content type's range; percent contents add up to at most 100 counted by element (the
// oxides P₂O₅, K₂O and SiO₂ by their phosphorus, potassium and silicon). An empty text is an
// empty map. `error` says in Chinese what was refused; the map is empty then.
struct ContentText {
    Json nutrients = Json::object();
    std::string error;
};
ContentText read_content_text(const std::string& text, const std::string& content_type);

// Replaces every occurrence of `from` by `to`.
std::string replace_all(std::string text, const std::string& from, const std::string& to);
// Splits at every occurrence of `sep`; an empty text gives one empty piece.
std::vector<std::string> split(const std::string& text, const std::string& sep);
// Names listed for a sentence: "A、B、C".
std::string name_list(const std::vector<std::string>& names);

}  // namespace sendrilo
