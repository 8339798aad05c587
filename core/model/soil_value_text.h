#pragma once
// The one reading of a soil value's text as tables and people write it: a detection limit
// (kept as written), missing (stored empty), a number in a common dress ("22.8a", "5。4",
// "0.39±0.02", "1,230"), or questionable (stored empty, never 0, and shown with why). A number
// outside the soil value's plausible range is questionable too: pH "61" never reaches a formula.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/json_file.h"
#include "core/model/soil_values.h"

namespace sendrilo {

enum class SoilTextKind {
    Number,          // `number` holds the value in the record's unit
    DetectionLimit,  // `text` holds the limit as written ("<0.05", "ND", "未检出")
    Missing,         // blank, a dash, "/", a spreadsheet error such as "#DIV/0!"
    Questionable,    // `why` says what is wrong ("数字中混有字母", "超出合理范围 0–14")
};

struct SoilText {
    SoilTextKind kind = SoilTextKind::Missing;
    double number = 0;  // Number: the value; DetectionLimit: the limit ("<0.05": 0.05), 0 for a word
    std::string text;  // the trimmed text as written
    std::string why;   // Questionable: the reason; Number: the dress taken off ("去掉显著性字母“a”")

    // What a record stores: the number, the limit text, or "" (missing and questionable alike).
    Json stored() const;
    bool operator==(const SoilText&) const = default;
};

// How the table around a cell writes its numbers.
struct SoilTextContext {
    bool decimal_comma = false;  // the table's decimals are commas ("42,6"), not thousands
    bool percent_unit = false;   // the column is in %: "1.25%" reads as 1.25
    double factor = 1;           // from the column's unit to the record's, before the range check
};

// Classifies a cell's text written for the soil value `value`.
SoilText classify_soil_text(std::string_view text, const SoilValueInfo& value,
                            const SoilTextContext& context = {});
// A cell that already holds a number (a spreadsheet's number cell): only the range is checked.
SoilText classify_soil_number(double number, const SoilValueInfo& value, double factor = 1);

// The plausible range of a soil value in its record unit, both ends included.
struct PlausibleRange {
    double low = 0;
    double high = 0;
};
PlausibleRange plausible_range(const SoilValueInfo& value);
// "0–500 mg/kg", "0–14".
std::string plausible_range_text(const SoilValueInfo& value);

// Whether a column's (or a table's) texts write decimals with a comma: some text such as
// "42,6" or "0,39" and none with a decimal point.
bool uses_decimal_comma(const std::vector<std::string_view>& texts);

}  // namespace sendrilo
