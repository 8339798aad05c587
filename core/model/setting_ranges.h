#pragma once
// The plausible range of every number the settings store: a value outside is refused where it
// is typed, and a data bank that already holds one stops the formula instead of printing
// absurd amounts. One table, so that the window, the command line and the formula agree.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sendrilo {

enum class SettingKind {
    系数,    // a coefficient of a form's coefficient set, by its key
    需求,    // a need per 100 kg of harvest, any key of the crop entry such as "氮(N)"
    临界值,  // a critical soil value, by its key ("pH" has its own row)
    单价,    // a fertiliser's unit price
    含量,    // one nutrient content of a fertiliser, by its content type
};

struct SettingRange {
    SettingKind kind;
    std::string_view key;  // "" for every key of the kind without a row of its own
    double min;
    double max;              // infinity: no upper bound
    std::string_view unit;   // after the numbers, e.g. "g/cm³"; "" for a share
    std::string_view reason;
};

const std::vector<SettingRange>& setting_ranges();
// The row for a key: its own, else the kind's row for every key; null when the kind has none.
const SettingRange* setting_range(SettingKind kind, std::string_view key);
// "0.8～2 g/cm³" or "不小于0".
std::string range_text(const SettingRange& range);
// Whether the value lies in the key's range (NaN never does); true where no row applies.
bool in_setting_range(SettingKind kind, std::string_view key, double value);
// Why `value` is refused for the setting named `label` ("" when it is within its range).
std::string setting_range_error(SettingKind kind, std::string_view key, double value,
                                const std::string& label);

}  // namespace sendrilo
