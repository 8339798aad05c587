#include "core/model/setting_ranges.h"

#include <cmath>
#include <limits>

#include "core/model/number_text.h"

namespace sendrilo {

namespace {

constexpr double kNoLimit = std::numeric_limits<double>::infinity();

// A bound as people write it: 1 rather than 1.0.
std::string bound_text(double v) {
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
        return number_text(static_cast<long long>(v));
    return number_text(v);
}

}  // namespace

const std::vector<SettingRange>& setting_ranges() {
    using K = SettingKind;
    static const std::vector<SettingRange> table{
        {K::系数, "耕层厚度", 5, 60, "厘米", "耕层厚度一般为15～30厘米"},
        {K::系数, "土壤容重", 0.8, 2.0, " g/cm³", "耕地土壤容重一般为0.8～2.0 g/cm³"},
        {K::系数, "根瘤菌供氮比", 0, 1, "", "根瘤菌供给的氮占需氮量的比例"},
        {K::系数, "校正系数", 0, 2, "",
         "土壤有效养分的校正系数，一般在0～1之间，缺乏的土壤可略高于1"},
        {K::系数, "氮肥利用率", 0, 1, "", "利用率是比例"},
        {K::系数, "磷肥利用率", 0, 1, "", "利用率是比例"},
        {K::系数, "钾肥利用率", 0, 1, "", "利用率是比例"},
        {K::系数, "钙肥利用率", 0, 1, "", "利用率是比例"},
        {K::需求, "", 0, 50, "㎏", "每100㎏收获物吸收的养分不会超过其重量的一半"},
        {K::临界值, "pH", 0, 14, "", "pH在0～14之间"},
        {K::临界值, "", 0, kNoLimit, "", "化验值不会是负数"},
        {K::单价, "", 0, 10000, "元", "每千克（升）肥料的单价，上万元多为误输"},
        {K::含量, "百分比(%)", 0, 100, "%", "百分含量在0～100之间"},
        {K::含量, "克/升", 0, 2000, " g/L", "一升肥料溶液的重量一般不超过2千克"},
    };
    return table;
}

const SettingRange* setting_range(SettingKind kind, std::string_view key) {
    const SettingRange* any = nullptr;
    for (const auto& r : setting_ranges()) {
        if (r.kind != kind) continue;
        if (r.key == key) return &r;
        if (r.key.empty()) any = &r;
    }
    return any;
}

std::string range_text(const SettingRange& r) {
    if (std::isinf(r.max)) return "不小于" + bound_text(r.min) + std::string(r.unit);
    return bound_text(r.min) + "～" + bound_text(r.max) + std::string(r.unit);
}

bool in_setting_range(SettingKind kind, std::string_view key, double value) {
    const SettingRange* r = setting_range(kind, key);
    return !r || (value >= r->min && value <= r->max);
}

std::string setting_range_error(SettingKind kind, std::string_view key, double value,
                                const std::string& label) {
    if (in_setting_range(kind, key, value)) return "";
    const SettingRange& r = *setting_range(kind, key);
    const std::string where = std::isinf(r.max) ? "应" + range_text(r) : "应在" + range_text(r) + "之间";
    return "“" + label + "”的值" + number_text(value) + "超出范围：" + where + "（" +
           std::string(r.reason) + "）。";
}

}  // namespace sendrilo
