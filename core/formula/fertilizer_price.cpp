#include "core/formula/fertilizer_price.h"

#include <cmath>

#include "core/model/number_text.h"
#include "core/model/setting_ranges.h"

namespace sendrilo {

namespace {

std::string blank_trimmed(std::string_view text) {
    const char* blanks = " \t\r\n";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return "";
    auto last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

std::string price_unit(std::string_view content_type) {
    return is_litre_catalogue(content_type) ? "元/L" : "元/㎏";
}

std::string price_label(std::string_view content_type) {
    return "单价(" + price_unit(content_type) + ")";
}

PriceText read_price(std::string_view text) {
    PriceText out;
    std::string trimmed = blank_trimmed(text);
    if (trimmed.empty()) {
        out.ok = true;
        return out;
    }
    std::optional<double> v = read_number(trimmed);
    if (!v || !in_setting_range(SettingKind::单价, "", *v)) {
        const SettingRange& range = *setting_range(SettingKind::单价, "");
        out.error = "单价必须是不小于0的数字（" + range_text(range) + "），收到的是“" + trimmed +
                    "”。";
        return out;
    }
    out.ok = true;
    out.price = *v == 0 ? 0.0 : *v;  // no "-0.0" in the data bank
    return out;
}

namespace {

// The price a catalogue entry holds, when it is a usable one.
std::optional<double> price_of_entry(const Json& entry) {
    if (!entry.is_object()) return std::nullopt;
    auto price = entry.find(kPriceKey);
    if (price == entry.end() || !price->is_number()) return std::nullopt;
    double v = price->get<double>();
    if (!std::isfinite(v) || v < 0) return std::nullopt;
    return v;
}

}  // namespace

std::optional<double> fertilizer_price(const BankContent& bank, const std::string& content_type,
                                       const std::string& name) {
    const Json* catalogue = bank.catalogue(content_type);
    if (!catalogue) return std::nullopt;
    auto entry = catalogue->find(name);
    if (entry == catalogue->end()) return std::nullopt;
    return price_of_entry(*entry);
}

std::string price_text(const BankContent& bank, const std::string& content_type,
                       const std::string& name) {
    auto price = fertilizer_price(bank, content_type, name);
    return price ? number_text(*price) : std::string();
}

std::vector<PriceRow> price_list(const BankContent& bank) {
    std::vector<PriceRow> rows;
    for (const std::string& type : bank.catalogue_types()) {
        const Json& catalogue = *bank.catalogue(type);
        for (auto f = catalogue.begin(); f != catalogue.end(); ++f)
            rows.push_back({f.key(), type, price_of_entry(f.value())});
    }
    return rows;
}

}  // namespace sendrilo
