#pragma once
// The fertiliser panel's handlers: picking fertilisers, storing edited content texts, switching
// the fertiliser form or content type, and showing a technique text.

#include <string>

#include "core/model/panel_slot.h"
#include "core/presenters/work_context.h"

namespace sendrilo {

// A fertiliser picked in the slot's combo box. A nutrient's slot marks the choice as made by
// hand and shows the fertiliser's content text from the catalogue of the current content type;
// 特种肥料 goes to choose_special_fertilizer.
void panel_pick(WorkWindow& w, const PanelSlot& slot);
// A fertiliser picked in 特种肥料: toggles it in the chosen list.
void choose_special_fertilizer(WorkWindow& w);

// Return in the slot's content field: stores the text as the fertiliser's nutrients in the
// catalogue (特种肥料 through store_special_content).
void panel_store(WorkWindow& w, const PanelSlot& slot);
void store_special_content(WorkWindow& w);  // 特种肥料_有效_Enter

// The content type or the fertiliser form chosen: the other follows, the panel is rebuilt.
void choose_content_type(WorkWindow& w);
void choose_fertilizer_form(WorkWindow& w);

// Writes the text to "技术内容.txt" in the data folder and opens it on the desktop.
void show_fertilizer(WorkWindow& w, const std::string& text);

}  // namespace sendrilo
