#pragma once
// The units of a soil table's columns: read from a header ("交换性钙(mg/kg)") or a units row,
// compared with the unit a record holds the value in, and converted where the conversion is
// standard (Ca: 1 cmol(+)/kg = 200.4 mg/kg); a unit that cannot be converted leaves its column out.

#include <optional>
#include <string>
#include <string_view>

namespace sendrilo {

// The unit a text names, in one spelling: "mg/kg", "g/kg", "%", "‰", "cmol/kg" (cmol(+)/kg,
// me/100g), "mmol/kg", "亩", "公顷", "m2", "" for 无量纲; nothing when the text is no unit
// ("H2O", "1:2.5").
std::optional<std::string> unit_named(std::string_view text);
// The unit a header cell gives its column (in brackets or after the name), as written; "" for
// none. A bracket holding something unit-like that is no known unit ("mg/L") is given too.
std::string header_unit(std::string_view header);

struct UnitConversion {
    bool convertible = true;  // false: the column is left out (why says so)
    double factor = 1;        // the table's value times factor is the record's
    std::string text;         // "÷200.4 换算为 cmol/kg", "" when no conversion is needed
    std::string why;          // "单位“mg/L”无法换算为 mg/kg"
    bool percent = false;     // the column is in %: "1.25%" reads as 1.25
};
// The conversion of a column of `key` written in `unit` (as written; "" is the record's unit).
UnitConversion unit_conversion(std::string_view key, std::string_view unit);

}  // namespace sendrilo
