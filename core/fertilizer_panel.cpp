#include "core/fertilizer_panel.h"

#include <algorithm>

#include "core/base_formulas.h"
#include "core/fertilizer_choice.h"
#include "core/file_write.h"
#include "core/nutrient_text.h"

namespace sendrilo {

namespace {

void pick(WorkWindow& w, const char* combo, const char* content) {
    w.state.肥料人工选择标记 = 1;
    w.hand_picks[combo] = w.form.text(combo);
    w.form.set_text(content,
                    肥料养分_text_get(w.state, w.form.text(combo), w.form.text("养分含量")));
}

void store(WorkWindow& w, const char* combo, const char* content) {
    肥料有效养分_save(w.state, w.form.text(combo), w.form.text(content), w.form.text("养分含量"));
}

double panel_pH(const WorkWindow& w) {
    auto pH = w.form.number("pH");
    return pH ? *pH : 6.0;
}

}  // namespace

void 氮肥_select(WorkWindow& w) {
    pick(w, "氮肥", "N_有效");
}
void 磷肥_select(WorkWindow& w) {
    pick(w, "磷肥", "P_有效");
}
void 钾肥_select(WorkWindow& w) {
    pick(w, "钾肥", "K_有效");
}
void 钙肥_select(WorkWindow& w) {
    pick(w, "钙肥", "Ca_有效");
}
void 硼肥_select(WorkWindow& w) {
    pick(w, "硼肥", "B_有效");
}
void 钼肥_select(WorkWindow& w) {
    pick(w, "钼肥", "Mo_有效");
}
void 铁肥_select(WorkWindow& w) {
    pick(w, "铁肥", "Fe_有效");
}
void 锌肥_select(WorkWindow& w) {
    pick(w, "锌肥", "Zn_有效");
}
void 镁肥_select(WorkWindow& w) {
    pick(w, "镁肥", "Mg_有效");
}
void 硫肥_select(WorkWindow& w) {
    pick(w, "硫肥", "S_有效");
}
void 锰肥_select(WorkWindow& w) {
    pick(w, "锰肥", "Mn_有效");
}
void 铜肥_select(WorkWindow& w) {
    pick(w, "铜肥", "Cu_有效");
}

void 特种肥料_select(WorkWindow& w) {
    w.state.肥料人工选择标记 = 1;
    std::string name = w.form.text("特种肥料");
    auto& list = w.state.特种肥料_list;
    auto it = std::find(list.begin(), list.end(), name);
    if (it == list.end())
        list.push_back(name);
    else
        list.erase(it);
    std::string joined;
    for (std::size_t i = 0; i < list.size(); ++i) joined += (i ? "," : "") + list[i];
    w.form.set_text("特种肥料", joined);
    w.hand_picks["特种肥料"] = joined;
    w.form.set_text("特种肥料_有效", 肥料养分_text_get(w.state, name, w.form.text("养分含量")));
}

void N_有效_Enter(WorkWindow& w) {
    store(w, "氮肥", "N_有效");
}
void P_有效_Enter(WorkWindow& w) {
    store(w, "磷肥", "P_有效");
}
void K_有效_Enter(WorkWindow& w) {
    store(w, "钾肥", "K_有效");
}
void Ca_有效_Enter(WorkWindow& w) {
    store(w, "钙肥", "Ca_有效");
}
void B_有效_Enter(WorkWindow& w) {
    store(w, "硼肥", "B_有效");
}
void Mo_有效_Enter(WorkWindow& w) {
    store(w, "钼肥", "Mo_有效");
}
void Fe_有效_Enter(WorkWindow& w) {
    store(w, "铁肥", "Fe_有效");
}
void Zn_有效_Enter(WorkWindow& w) {
    store(w, "锌肥", "Zn_有效");
}
void Mg_有效_Enter(WorkWindow& w) {
    store(w, "镁肥", "Mg_有效");
}
void S_有效_Enter(WorkWindow& w) {
    store(w, "硫肥", "S_有效");
}
void Mn_有效_Enter(WorkWindow& w) {
    store(w, "锰肥", "Mn_有效");
}
void Cu_有效_Enter(WorkWindow& w) {
    store(w, "铜肥", "Cu_有效");
}

void 特种肥料_有效_Enter(WorkWindow& w) {
    std::string names = w.form.text("特种肥料");
    // Several special fertilisers chosen: the text belongs to one of them, and storing it under
    // the joined names would invent a fertiliser.
    if (text_contains(names, ",")) {
        w.dialogs.warning("提醒", "已选择多种特种肥料（" + names +
                                      "），无法确定养分含量属于哪一种。请只保留一种特种肥料后"
                                      "再按回车保存。");
        return;
    }
    store(w, "特种肥料", "特种肥料_有效");
}

void 养分含量类型_select(WorkWindow& w) {
    double pH = panel_pH(w);
    w.form.set_text("肥料形态", form_of(w.form.text("养分含量")));
    肥料选择(w, w.form.text("肥料形态"), w.form.text("养分含量"), pH);
}

void 肥料形态_select(WorkWindow& w) {
    double pH = panel_pH(w);
    w.form.set_text("养分含量", content_type_of(w.form.text("肥料形态")));
    肥料选择(w, w.form.text("肥料形态"), w.form.text("养分含量"), pH);
}

void show_fertilizer(WorkWindow& w, const std::string& text) {
    auto path = w.state.back_path / "技术内容.txt";
    // The file may be open in an editor: replace it whole rather than truncate in place.
    if (!write_file_atomic(path, text)) return;
    w.dialogs.open_with_desktop(path);
}

}  // namespace sendrilo
