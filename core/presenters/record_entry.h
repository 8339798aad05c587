#pragma once
// Typing into the soil and location fields of the work window: every key release stores into
// the current record (or, in the critical-value view, into the crop's critical values), soil
// values below their critical value turn red, and Return walks on through the fields.

#include <optional>
#include <string_view>

#include "core/presenters/work_context.h"

namespace sendrilo {

// Focus-in of a soil or location field (N_in … pH_in, 省_in … 地块_in).
void field_in(WorkWindow& w, std::string_view field);
// Key release in a soil or location field (N_out … pH_out, 省_out … 地块_out).
void field_out(WorkWindow& w, std::string_view field);
// Return in a soil or location field (tab_N … tab_organ, change_pH, tab_省 … tab_地块).
void tab_field(WorkWindow& w, std::string_view field);
// Return in pH and leaving pH: the default fertilisers follow the soil's pH.
void change_pH(WorkWindow& w);

// Leaving a soil field (focus-out, or Return before it moves on): a text the field cannot take is
// refused with a message and the field shows what the record holds. False when refused.
bool field_left(WorkWindow& w, std::string_view field);

// A soil value typed into a field or a table cell, read by the one rule of soil value texts: a
// number, also in a common dress ("12,5", full-width digits), a detection limit kept as typed
// ("<0.1", "未检出"), or nothing typed (""). Anything else, and a number outside the value's
// plausible range, is refused: `stored` is then empty and `refused` says why, for the user.
struct TypedSoilValue {
    std::optional<Json> stored;
    std::string refused;
};
TypedSoilValue typed_soil_value(std::string_view text, const SoilValueInfo& value);

// Where Return in a field moves the focus; empty for pH and for fields that are not soil or
// location fields.
std::string next_field(const std::string& crop, std::string_view field);

}  // namespace sendrilo
