#pragma once
// Reading a fertiliser's content text, as it stands in a content field of the panel, into the
// numbers the formula divides by.

#include <array>
#include <string>

#include "core/model/json_file.h"
#include "core/model/nutrient.h"

namespace sendrilo {

using ContentVector = PerNutrient<double>;

// Content text -> ordered map from each entry's key to a fraction (solid forms) or grams per
// litre (liquid forms); the integer 0 where an entry has no readable number.
Json f_content(const std::string& text, const std::string& form);

// The fifteen contents picked out of a content map by letter tests on its joined keys. A test
// that holds through another key (a key "Na" for nitrogen) while the symbol's own key is absent
// gives 0.
ContentVector 肥料养分含量(const Json& content_map);

// The value under an exact key of a content map, 0 when absent.
double content_under(const Json& content_map, const std::string& key);

// Whether `s` contains `part`.
inline bool text_contains(const std::string& s, const std::string& part) {
    return s.find(part) != std::string::npos;
}
// The keys of a nutrient map joined without separator, for the letter tests.
std::string joined_keys(const Json& nutrients);

}  // namespace sendrilo
