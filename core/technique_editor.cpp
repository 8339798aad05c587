#include "core/technique_editor.h"

#include "core/nutrient_text.h"

namespace sendrilo {

namespace {

Json& child_object(Json& parent, const std::string& key) {
    if (!parent.is_object()) parent = Json::object();
    auto it = parent.find(key);
    if (it == parent.end() || !it->is_object()) parent[key] = Json::object();
    return parent[key];
}

std::string without_final_line_feeds(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace

void 技术内容编辑界面_init(TechniqueEditor& e) {
    e.form.set_text("crop", "花生");
    e.form.set_choices("crop", {});
    e.form.set_text("fertilizer", "固态肥");
    e.form.set_choices("fertilizer", {"固态肥", "液态肥"});
    show_skill_text(e);
}

void show_skill_text(TechniqueEditor& e) {
    std::string crop = e.form.text("crop");
    std::string form = e.form.text("fertilizer");
    e.form.set_text("fertilizer_label", crop + form + "施肥技术");
    // Defaults and the conversion below are not edits: data_change stays as it is.
    Json& section = child_object(e.state.data_bank_施肥, "施肥技术");
    Json& texts = child_object(section, crop);
    if (!texts.contains(form)) texts[form] = "";
    if (texts.contains("水溶肥")) {
        Json former = std::move(texts["水溶肥"]);
        texts.erase("水溶肥");
        texts["液态肥"] = std::move(former);
    }
    auto it = texts.find(form);  // gone when the form typed was "水溶肥" itself
    std::string text = it != texts.end() && it->is_string() ? it->get<std::string>() : "";
    // Shown without its final line feed, so that storing it again does not add one.
    e.form.set_text(技术内容_field, without_final_line_feeds(text));
    e.shown_crop = crop;
    e.shown_form = form;
}

void save_skill_crop(TechniqueEditor& e) {
    e.state.data_change = 1;
    std::string text = without_final_line_feeds(e.form.text(技术内容_field)) + "\n";
    text = replace_all(text, "P2", "P₂");
    text = replace_all(text, "O5", "O₅");
    text = replace_all(text, "K2", "K₂");
    Json& section = child_object(e.state.data_bank_施肥, "施肥技术");
    child_object(section, e.shown_crop)[e.shown_form] = std::move(text);
}

}  // namespace sendrilo
