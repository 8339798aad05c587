#pragma once
// The one-line text form of a fertiliser's nutrient map, e.g. "N:15.0,P₂O₅:15.0,K₂O:15.0".

#include <string>

#include "core/app_state.h"

namespace sendrilo {

// The content text of a fertiliser in a content type's catalogue, or "" when absent.
std::string 肥料养分_text_get(const AppState& state, const std::string& name,
                              const std::string& content_type = "百分比(%)");
// A stored value as fields and texts show it: number text, a text unchanged.
std::string value_text(const Json& value);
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

}  // namespace sendrilo
