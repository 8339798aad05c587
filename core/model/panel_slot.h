#pragma once
// The fertiliser panel's slots: one table that the form, the handlers, the default choice, the
// formula and the command line all walk.

#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/nutrient.h"

namespace sendrilo {

// The catalogue of a content type sorted by nutrient (and the names that push pH either way).
struct FertilizerLists {
    std::vector<std::string> 酸性, 碱性, 氮, 磷, 钾, 钙, 硼, 钼, 铁, 铜, 锌, 锰, 镁, 硫, 镍;
};

struct PanelSlot {
    const char* combo;    // the fertiliser's combo box
    const char* content;  // its content text
    // What the slot supplies and the catalogue list its choices come from; 特种肥料 has
    // neither, its choices are a fixed list.
    std::optional<Nutrient> nutrient;
    std::vector<std::string> FertilizerLists::*list;
};

inline constexpr std::array<PanelSlot, 13> kFertilizerPanel{
    {{"氮肥", "N_有效", Nutrient::N, &FertilizerLists::氮},
     {"磷肥", "P_有效", Nutrient::P, &FertilizerLists::磷},
     {"钾肥", "K_有效", Nutrient::K, &FertilizerLists::钾},
     {"钙肥", "Ca_有效", Nutrient::Ca, &FertilizerLists::钙},
     {"镁肥", "Mg_有效", Nutrient::Mg, &FertilizerLists::镁},
     {"硫肥", "S_有效", Nutrient::S, &FertilizerLists::硫},
     {"硼肥", "B_有效", Nutrient::B, &FertilizerLists::硼},
     {"钼肥", "Mo_有效", Nutrient::Mo, &FertilizerLists::钼},
     {"铁肥", "Fe_有效", Nutrient::Fe, &FertilizerLists::铁},
     {"锌肥", "Zn_有效", Nutrient::Zn, &FertilizerLists::锌},
     {"锰肥", "Mn_有效", Nutrient::Mn, &FertilizerLists::锰},
     {"铜肥", "Cu_有效", Nutrient::Cu, &FertilizerLists::铜},
     {"特种肥料", "特种肥料_有效", std::nullopt, nullptr}}};

// The fixed choices of 特种肥料.
inline const std::vector<std::string>& special_fertilizer_choices() {
    static const std::vector<std::string> choices{"ARC菌剂", "根瘤菌", "硫酸钴",
                                                  "氯化钴",  "硅肥",   "无"};
    return choices;
}

// The 13 slots in layout order, 氮肥/N_有效 … 特种肥料/特种肥料_有效.
inline const std::array<PanelSlot, 13>& fertilizer_panel() {
    return kFertilizerPanel;
}

// The slot whose combo box is `combo`, or null.
inline const PanelSlot* panel_slot(std::string_view combo) {
    for (const auto& s : kFertilizerPanel)
        if (combo == s.combo) return &s;
    return nullptr;
}

// Positions in the table; a name or nutrient the panel lacks does not compile where the
// position is a constant.
constexpr std::size_t panel_index(std::string_view combo) {
    for (std::size_t i = 0; i < kFertilizerPanel.size(); ++i)
        if (combo == kFertilizerPanel[i].combo) return i;
    throw std::out_of_range("no such panel slot");
}
constexpr std::size_t panel_index(Nutrient n) {
    for (std::size_t i = 0; i < kFertilizerPanel.size(); ++i)
        if (kFertilizerPanel[i].nutrient == n) return i;
    throw std::out_of_range("no panel slot for the nutrient");
}

// The positions the formula's steps name.
namespace slots {
inline constexpr std::size_t 氮肥 = panel_index(Nutrient::N), 磷肥 = panel_index(Nutrient::P),
                             钾肥 = panel_index(Nutrient::K), 钙肥 = panel_index(Nutrient::Ca),
                             镁肥 = panel_index(Nutrient::Mg), 特种肥料 = panel_index("特种肥料");
}  // namespace slots

}  // namespace sendrilo
