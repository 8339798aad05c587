#include "core/presenters/technique_editor.h"

#include "core/model/nutrient_text.h"

namespace sendrilo {

namespace {

std::string without_final_line_feeds(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace

void init_technique_editor(TechniqueEditor& e) {
    e.form.set_text("crop", "花生");
    e.form.set_choices("crop", {});
    // Only the known forms: a typed form would store a technique under a form no formula uses.
    e.form.set_choices("fertilizer", {"固态肥", "液态肥"});
    e.form.set_text("fertilizer", "固态肥");
    show_skill_text(e);
}

void show_skill_text(TechniqueEditor& e) {
    std::string crop = e.form.text("crop");
    std::string form = e.form.text("fertilizer");
    e.form.set_text("fertilizer_label", crop + form + "施肥技术");
    // The conversion is not an edit: the bank does not count as changed. A crop without a text
    // for the form gets none: an empty text is no technique.
    e.state.bank.make_technique_editable(crop);
    e.state.bank.convert_old_liquid_technique(crop);
    const Json* stored = e.state.bank.technique(crop, form);  // gone for "水溶肥" itself
    std::string text = stored && stored->is_string() ? stored->get<std::string>() : "";
    // Shown without its final line feed, so that storing it again does not add one.
    e.form.set_text(kTechniqueTextField, without_final_line_feeds(text));
    e.shown_crop = crop;
    e.shown_form = form;
}

void save_skill_crop(TechniqueEditor& e) {
    std::string text = without_final_line_feeds(e.form.text(kTechniqueTextField));
    if (text.empty()) {
        e.state.bank.remove_technique(e.shown_crop, e.shown_form);
        return;
    }
    text += "\n";
    text = replace_all(text, "P2", "P₂");
    text = replace_all(text, "O5", "O₅");
    text = replace_all(text, "K2", "K₂");
    // A key released without an edit (the one that opened the window, a Tab) is no change.
    const Json* stored = e.state.bank.technique(e.shown_crop, e.shown_form);
    if (stored && stored->is_string() &&
        without_final_line_feeds(stored->get<std::string>()) == without_final_line_feeds(text))
        return;
    e.state.bank.set_technique(e.shown_crop, e.shown_form, std::move(text));
}

}  // namespace sendrilo
