#pragma once
// The data bank's fertiliser catalogue: sorted by nutrient, and a fertiliser's content text read
// and stored.

#include <string>

#include "core/databank/app_state.h"
#include "core/model/panel_slot.h"

namespace sendrilo {

// Classifies the catalogue of a content type (creating an empty one when missing, and filling
// in a missing "酸碱性" or "养分" of an entry, without marking the data bank changed).
FertilizerLists fertilizer_lists(AppState& state, const std::string& content_type = "百分比(%)");

// The content text of a fertiliser in a content type's catalogue, or "" when absent.
std::string content_text_of(const AppState& state, const std::string& name,
                            const std::string& content_type = "百分比(%)");

// Replaces the fertiliser's "养分" with the text read by read_content_text (adding the
// fertiliser when missing). A text that does not read stores nothing: the reason is returned,
// "" on success.
std::string save_content_text(AppState& state, const std::string& name, const std::string& text,
                              const std::string& content_type);

}  // namespace sendrilo
