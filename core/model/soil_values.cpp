#include "core/model/soil_values.h"

#include <stdexcept>

namespace sendrilo {

const std::vector<SoilValueInfo>& soil_value_table() {
    using N = Nutrient;
    static const std::vector<SoilValueInfo> table{
        {N::N, "氮", "有效氮", "碱解氮", "碱解氮", "mg/kg"},
        {N::P, "磷", "有效磷", "有效磷", "有效磷", "mg/kg"},
        {N::K, "钾", "有效钾", "有效钾", "速效钾", "mg/kg"},
        {N::Ca, "钙", "有效钙", "交换性钙", "交换性钙", "cmol/kg"},
        {N::Mg, "镁", "有效镁", "交换性镁", "交换性镁", "cmol/kg"},
        {N::S, "硫", "有效硫", "有效硫", "有效硫", "mg/kg"},
        {N::B, "硼", "有效硼", "有效硼", "有效硼", "mg/kg"},
        {N::Mo, "钼", "有效钼", "有效钼", "有效钼", "mg/kg"},
        {N::Fe, "铁", "有效铁", "有效铁", "有效铁", "mg/kg"},
        {N::Zn, "锌", "有效锌", "有效锌", "有效锌", "mg/kg"},
        {N::Cu, "铜", "有效铜", "有效铜", "有效铜", "mg/kg"},
        {N::Mn, "锰", "有效锰", "有效锰", "有效锰", "mg/kg"},
        {N::Cl, "氯", "有效氯", "氯离子", "氯离子", "g/kg"},
        {N::Co, "钴", "有效钴", "有效钴", "有效钴", "mg/kg"},
        {N::Si, "硅", "有效硅", "有效硅", "有效硅", "mg/kg"},
        {std::nullopt, "有机质", "有机质", "有机质", "有机质", "g/kg", false},
        {std::nullopt, "pH", "pH", "pH", "pH值", "", false},
    };
    return table;
}

const SoilValueInfo& soil_value_info(Nutrient n) {
    for (const auto& v : soil_value_table())
        if (v.nutrient == n) return v;
    throw std::out_of_range("no soil value for the nutrient");
}

const SoilValueInfo& organic_matter_info() {
    return soil_value_table()[soil_value_table().size() - 2];
}

const SoilValueInfo& pH_info() {
    return soil_value_table().back();
}

bool is_legume(std::string_view crop) {
    return crop == "花生" || crop == "大豆";
}

std::vector<SoilValueInfo> crop_soil_values(std::string_view crop) {
    const Nutrient left_out = is_legume(crop) ? Nutrient::Si : Nutrient::Co;
    std::vector<SoilValueInfo> out;
    for (const auto& v : soil_value_table())
        if (v.nutrient != left_out) out.push_back(v);
    return out;
}

const SoilValueInfo* soil_value_by_field(std::string_view field) {
    for (const auto& v : soil_value_table())
        if (field == v.field) return &v;
    return nullptr;
}

const SoilValueInfo* soil_value_by_key(std::string_view record_key) {
    for (const auto& v : soil_value_table())
        if (record_key == v.record_key) return &v;
    return nullptr;
}

}  // namespace sendrilo
