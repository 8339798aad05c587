#pragma once
// The one-line text form of a fertiliser's nutrient map, e.g. "N:15.0,P₂O₅:15.0,K₂O:15.0".

#include <string>
#include <string_view>

#include "core/app_state.h"

namespace sendrilo {

// The content text of a fertiliser in a content type's catalogue, or "" when absent.
std::string 肥料养分_text_get(const AppState& state, const std::string& name,
                              const std::string& content_type = "百分比(%)");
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
Json 肥料养分_text_to_dict(const std::string& text);
// Replaces the fertiliser's "养分" with the parsed text (adding the fertiliser when missing).
void 肥料有效养分_save(AppState& state, const std::string& name, const std::string& text,
                       const std::string& content_type);

// Replaces every occurrence of `from` by `to`.
std::string replace_all(std::string text, const std::string& from, const std::string& to);
// Splits at every occurrence of `sep`; an empty text gives one empty piece.
std::vector<std::string> split(const std::string& text, const std::string& sep);
// Names listed for a sentence: "A、B、C".
std::string name_list(const std::vector<std::string>& names);

}  // namespace sendrilo
