#pragma once
// The fertiliser panel's handlers: picking fertilisers, storing edited content texts, switching
// the fertiliser form or content type, and showing a technique text.

#include <string>

#include "core/work_window.h"

namespace sendrilo {

// A fertiliser picked in a nutrient combo box: marks the choice as made by hand and shows the
// fertiliser's content text from the catalogue of the current content type.
void 氮肥_select(WorkWindow& w);
void 磷肥_select(WorkWindow& w);
void 钾肥_select(WorkWindow& w);
void 钙肥_select(WorkWindow& w);
void 硼肥_select(WorkWindow& w);
void 钼肥_select(WorkWindow& w);
void 铁肥_select(WorkWindow& w);
void 锌肥_select(WorkWindow& w);
void 镁肥_select(WorkWindow& w);
void 硫肥_select(WorkWindow& w);
void 锰肥_select(WorkWindow& w);
void 铜肥_select(WorkWindow& w);
// A special fertiliser picked: toggles it in the chosen list.
void 特种肥料_select(WorkWindow& w);

// Return in a content field: stores the text as the fertiliser's nutrients in the catalogue.
void N_有效_Enter(WorkWindow& w);
void P_有效_Enter(WorkWindow& w);
void K_有效_Enter(WorkWindow& w);
void Ca_有效_Enter(WorkWindow& w);
void B_有效_Enter(WorkWindow& w);
void Mo_有效_Enter(WorkWindow& w);
void Fe_有效_Enter(WorkWindow& w);
void Zn_有效_Enter(WorkWindow& w);
void Mg_有效_Enter(WorkWindow& w);
void S_有效_Enter(WorkWindow& w);
void Mn_有效_Enter(WorkWindow& w);
void Cu_有效_Enter(WorkWindow& w);
void 特种肥料_有效_Enter(WorkWindow& w);

// The content type or the fertiliser form chosen: the other follows, the panel is rebuilt.
void 养分含量类型_select(WorkWindow& w);
void 肥料形态_select(WorkWindow& w);

// Writes the text to "技术内容.txt" in the data folder and opens it on the desktop.
void show_fertilizer(WorkWindow& w, const std::string& text);

}  // namespace sendrilo
