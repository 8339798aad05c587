#pragma once
// The technique text editor's logic: one free text per crop and fertiliser form, stored into
// the data bank on every key release. The Qt window forwards its events here.

#include <string>

#include "core/databank/app_state.h"
#include "core/presenters/field_form.h"

namespace sendrilo {

// Fields: "crop", "fertilizer" (combo boxes), "fertilizer_label" (the title) and "技术内容"
// (the text area).
struct TechniqueEditor {
    AppState& state;
    FieldForm& form;
    // Whose text the text area holds: key releases store there, so a crop name typed but not
    // yet confirmed never receives another crop's text.
    std::string shown_crop;
    std::string shown_form;
};

inline constexpr const char* kTechniqueTextField = "技术内容";

// The initial contents: crop "花生", form "固态肥" with its two choices, then its text.
void init_technique_editor(TechniqueEditor& e);
// Shows the text of the crop and form in the fields; converts a former "水溶肥" text.
void show_skill_text(TechniqueEditor& e);
// Key release in the text area: stores its content, with exactly one line feed at the end and
// P2, O5, K2 written with subscripts.
void save_skill_crop(TechniqueEditor& e);
// A crop or form picked or confirmed.
inline void crop_select(TechniqueEditor& e) {
    show_skill_text(e);
}
inline void fertilizer_select(TechniqueEditor& e) {
    show_skill_text(e);
}
// Font size of the crop, form and title fields for a frame `width` wide.
inline int skill_font_size(int width) {
    return static_cast<int>(28.0 * width / 860);
}

}  // namespace sendrilo
