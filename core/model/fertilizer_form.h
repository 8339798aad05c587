#pragma once
// Solid and liquid fertiliser forms, and the catalogues whose contents are counted per litre.

#include <string>
#include <string_view>

namespace sendrilo {

// "固态肥", "固体肥", "颗粒肥" and "粉状肥" are solid (kg, percent); every other form is liquid
// (litres, grams per litre).
inline bool is_solid_form(const std::string& form) {
    return form == "固态肥" || form == "固体肥" || form == "颗粒肥" || form == "粉状肥";
}
// The content type whose numbers a form's amounts are computed in: "百分比(%)" for a solid
// form, "克/升" for a liquid one.
inline const char* content_type_of(const std::string& form) {
    return is_solid_form(form) ? "百分比(%)" : "克/升";
}
// The form a content type is chosen for: "固态肥" for a percent type, else "液态肥".
inline const char* form_of(const std::string& content_type) {
    return content_type.find("百分比(%)") != std::string::npos ? "固态肥" : "液态肥";
}

// Catalogues measured per litre are those whose content type names the litre ("升").
inline bool is_litre_catalogue(std::string_view content_type) {
    return content_type.find("升") != std::string_view::npos;
}

}  // namespace sendrilo
