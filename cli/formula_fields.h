#pragma once
// The fields that --set and --pick of the formula command name, one named setter each: what the
// option changes in a plot's request (or, for a soil value or a location, in its record), the
// way the work window's widget of that name takes it.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/formula/formula_request.h"

namespace sendrilo::cli {

// What an option changes.
struct PlotSettings {
    const BankContent& bank;
    SoilRecord& record;
    FormulaRequest& request;
};

using FieldSetter = std::function<void(PlotSettings&, const std::string& text)>;

struct FormulaField {
    FieldSetter set;   // --set: the text written as it stands
    FieldSetter pick;  // --pick: chosen from the drop-down; null when the field has none
    // Why --pick is refused, when it is.
    std::string no_pick;
    // The list a pick must name when it never changes: checked before anything runs.
    const std::vector<std::string>* fixed_choices = nullptr;
    // A list that depends on the crop or the catalogue: a UsageError naming the list when the
    // plot's lacks the text. Checked on the current record before any plot is computed.
    std::function<void(const PlotSettings&, const std::string& text)> check_pick;
    std::optional<std::size_t> slot;  // the panel slot it fills: the cheapest search keeps it
    const SoilValueInfo* soil = nullptr;  // a soil value: the crop must show it
};

// The field of that name; null for a name no option takes.
const FormulaField* formula_field(std::string_view name);

}  // namespace sendrilo::cli
