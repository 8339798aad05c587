#pragma once
// The soil values a record holds and the work window shows, in one table: each value's record
// key, work-form field, critical-value key, label and unit.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/nutrient.h"

namespace sendrilo {

struct SoilValueInfo {
    std::optional<Nutrient> nutrient;  // none for organic matter and pH
    const char* record_key;            // "氮"
    const char* field;                 // "有效氮"
    const char* critical_key;          // "碱解氮"
    const char* label;                 // "水解性氮"
    const char* unit;                  // "mg/kg"; "" for pH
    // A record's 0 is shown as an empty field: no test result (not for organic matter and pH).
    bool zero_is_empty = true;
};

// Every soil value in the order of the work form: N … Mn, Cl, Co, Si, organic matter, pH.
const std::vector<SoilValueInfo>& soil_value_table();
const SoilValueInfo& soil_value_info(Nutrient n);
const SoilValueInfo& organic_matter_info();
const SoilValueInfo& pH_info();

// Whether a soil value is marked deficient against the crop's critical value. One rule with its
// two uses: a record shown marks a value at or below the critical value; while a value is typed,
// only one below it (the field is marked as each key is released, and a value on its way past
// the critical value is not flagged at it).
enum class CriticalUse { RecordShown, Typing };
inline bool deficient(double value, double critical, CriticalUse use) {
    return use == CriticalUse::RecordShown ? value <= critical : value < critical;
}

// Legumes carry cobalt in their 特种肥料 and show cobalt; every other crop shows silicon.
bool is_legume(std::string_view crop);
// The soil values of a crop's work window, in form order.
std::vector<SoilValueInfo> crop_soil_values(std::string_view crop);
// The entry whose field or record key is `name`, or null.
const SoilValueInfo* soil_value_by_field(std::string_view field);
const SoilValueInfo* soil_value_by_key(std::string_view record_key);

}  // namespace sendrilo
