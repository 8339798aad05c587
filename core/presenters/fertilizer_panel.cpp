#include "core/presenters/fertilizer_panel.h"

#include "commands/bank_catalogue.h"
#include "core/databank/file_write.h"
#include "core/formula/base_formulas.h"
#include "core/formula/formula_request.h"
#include "core/model/nutrient_text.h"
#include "core/presenters/fertilizer_choice.h"

namespace sendrilo {

namespace {

void store(WorkWindow& w, const char* combo, const char* content) {
    const std::string name = w.form.text(combo);
    const std::string type = w.form.text("养分含量");
    std::string refused = save_content_text(w.state, name, w.form.text(content), type);
    if (!refused.empty())
        w.dialogs.warning("提醒", refused + "\n“" + name + "”的养分含量未保存。");
    // The field shows what is stored, in the symbols the formula reads: after a refusal too.
    w.form.set_text(content, content_text_of(w.state, name, type));
}

double panel_pH(const WorkWindow& w) {
    auto pH = w.form.number("pH");
    return pH ? *pH : 6.0;
}

}  // namespace

void panel_pick(WorkWindow& w, const PanelSlot& slot) {
    if (!slot.nutrient) {
        choose_special_fertilizer(w);
        return;
    }
    w.人工选择 = true;
    w.hand_picks[slot.combo] = w.form.text(slot.combo);
    w.form.set_text(slot.content,
                    content_text_of(w.state, w.form.text(slot.combo), w.form.text("养分含量")));
}

void choose_special_fertilizer(WorkWindow& w) {
    w.人工选择 = true;
    FertilizerChoice choice;
    choice.特种肥料 = w.special_fertilizers;
    toggle_special_fertilizer(choice, w.form.text("特种肥料"), w.state.bank.content(),
                              w.form.text("养分含量"));
    w.special_fertilizers = choice.特种肥料;
    w.form.set_text("特种肥料", choice.特种肥料槽().肥料);
    w.hand_picks["特种肥料"] = choice.特种肥料槽().肥料;
    // The content line belongs to a fertiliser still shown: the last one chosen.
    w.form.set_text("特种肥料_有效", choice.特种肥料槽().养分);
}

void panel_store(WorkWindow& w, const PanelSlot& slot) {
    if (!slot.nutrient)
        store_special_content(w);
    else
        store(w, slot.combo, slot.content);
}

void store_special_content(WorkWindow& w) {
    std::string names = w.form.text("特种肥料");
    // Several 特种肥料 chosen: the text belongs to one of them, and storing it under
    // the joined names would invent a fertiliser.
    if (text_contains(names, ",")) {
        w.dialogs.warning("提醒", "已选择多种特种肥料（" + names +
                                      "），无法确定养分含量属于哪一种。请只保留一种特种肥料后"
                                      "再按回车保存。");
        return;
    }
    store(w, "特种肥料", "特种肥料_有效");
}

void choose_content_type(WorkWindow& w) {
    double pH = panel_pH(w);
    w.form.set_text("肥料形态", form_of(w.form.text("养分含量")));
    肥料选择(w, w.form.text("肥料形态"), w.form.text("养分含量"), pH);
}

void choose_fertilizer_form(WorkWindow& w) {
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
