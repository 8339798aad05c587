#pragma once
// The settings row of a formula request: its fixed choice lists, the target-yield choices of a
// crop, and what a freshly opened work window shows in each. The window fills its drop-downs
// from here; the command line and the batch start their requests from the same values.

#include <cstddef>
#include <string>
#include <vector>

namespace sendrilo {

// 行穴距: the first is shown at first (the list has always offered it twice).
inline const std::vector<std::string>& spacing_choices() {
    static const std::vector<std::string> choices{"0.4,0.12", "0.4,0.12", "0.45,0.10",
                                                  "0.45,0.12"};
    return choices;
}
// 肥料形态, the solid form first.
inline const std::vector<std::string>& fertilizer_form_choices() {
    static const std::vector<std::string> choices{"固态肥", "液态肥"};
    return choices;
}
// 养分含量, percent first.
inline const std::vector<std::string>& content_type_choices() {
    static const std::vector<std::string> choices{"百分比(%)", "克/升"};
    return choices;
}

// The crop's target-yield choices (kg per mu) as the list shows them; none for no crop.
std::vector<std::string> target_yield_choices(const std::string& crop);
// The one shown at first: the sixth.
inline constexpr std::size_t kFirstTargetYield = 5;

}  // namespace sendrilo
