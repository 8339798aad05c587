#include "core/presenters/work_form.h"

#include <utility>

#include "core/databank/app_state.h"
#include "core/formula/settings_row.h"

namespace sendrilo {

std::vector<WorkField> work_form_fields(const std::string& crop) {
    std::vector<WorkField> out;
    out.push_back({"目标产量", FieldWidget::Combo, FieldValue::Numeric, "0.0", {}});
    for (const auto& [name, choices] : {std::pair{"行穴距", &spacing_choices()},
                                        std::pair{"肥料形态", &fertilizer_form_choices()},
                                        std::pair{"养分含量", &content_type_choices()}})
        out.push_back({name, FieldWidget::Combo, FieldValue::Text, choices->front(), *choices});
    for (const auto& p : fertilizer_panel()) {
        std::vector<std::string> choices;
        if (!p.list) choices = special_fertilizer_choices();
        out.push_back({p.combo, FieldWidget::Combo, FieldValue::Text, "", choices});
        out.push_back({p.content, FieldWidget::Entry, FieldValue::Text, "", {}});
    }
    for (const auto& s : crop_soil_values(crop))
        out.push_back({s.field, FieldWidget::Entry, FieldValue::Numeric, "0.0", {}});
    for (const auto& level : location_levels())
        out.push_back({level, FieldWidget::Combo, FieldValue::Text, "", {}});
    out.push_back({"当前记录", FieldWidget::Entry, FieldValue::Text, "", {}});
    return out;
}

MemoryForm::MemoryForm(const std::string& crop) {
    for (auto& field : work_form_fields(crop)) {
        Field f;
        f.text = field.initial;
        f.choices = field.choices;
        fields_.emplace(field.name, std::move(f));
    }
}

bool MemoryForm::has_field(std::string_view name) const {
    return fields_.find(name) != fields_.end();
}

std::string MemoryForm::text(std::string_view name) const {
    auto it = fields_.find(name);
    return it == fields_.end() ? std::string() : it->second.text;
}

void MemoryForm::set_text(std::string_view name, const std::string& text) {
    auto it = fields_.find(name);
    if (it != fields_.end()) it->second.text = text;
}

std::vector<std::string> MemoryForm::choices(std::string_view name) const {
    auto it = fields_.find(name);
    return it == fields_.end() ? std::vector<std::string>() : it->second.choices;
}

void MemoryForm::set_choices(std::string_view name, const std::vector<std::string>& list) {
    auto it = fields_.find(name);
    if (it != fields_.end()) it->second.choices = list;
}

std::string MemoryForm::colour(std::string_view name) const {
    auto it = fields_.find(name);
    return it == fields_.end() ? std::string("black") : it->second.colour;
}

void MemoryForm::set_colour(std::string_view name, const std::string& colour) {
    auto it = fields_.find(name);
    if (it != fields_.end()) it->second.colour = colour;
}

void MemoryForm::focus(std::string_view name) {
    focused = std::string(name);
}

}  // namespace sendrilo
