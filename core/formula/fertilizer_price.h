#pragma once
// Unit prices of the catalogue's fertilisers: yuan per kilogram in a percent catalogue, yuan per
// litre in a grams-per-litre one. Prices are local and change every season, so the seed data
// bank has none and a fertiliser without one is simply unpriced.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/bank_content.h"
#include "core/model/fertilizer_form.h"

namespace sendrilo {

// The key in a catalogue entry; older programs ignore it.
inline constexpr const char* kPriceKey = "单价";
inline constexpr const char* kPercentCatalogue = "百分比(%)";
inline constexpr const char* kLitreCatalogue = "克/升";

bool is_litre_catalogue(std::string_view content_type);
// "元/㎏" or "元/L".
std::string price_unit(std::string_view content_type);
// The settings window's caption: "单价(元/㎏)" or "单价(元/L)".
std::string price_label(std::string_view content_type);

// A typed price: empty (blanks only) means no price; otherwise a finite number >= 0. `error`
// says in Chinese why a text was refused.
struct PriceText {
    bool ok = false;
    std::optional<double> price;
    std::string error;
};
PriceText read_price(std::string_view text);

// The price of a fertiliser; nothing when absent, the entry is missing, or the stored value is
// not a finite number >= 0 (a hand-edited file must not turn into a negative cost).
std::optional<double> fertilizer_price(const BankContent& bank, const std::string& content_type,
                                       const std::string& name);
// What a price field shows: the number text, or "" without a price.
std::string price_text(const BankContent& bank, const std::string& content_type,
                       const std::string& name);

struct PriceRow {
    std::string name;
    std::string content_type;
    std::optional<double> price;
};
// Every fertiliser of every catalogue, in catalogue order.
std::vector<PriceRow> price_list(const BankContent& bank);

}  // namespace sendrilo
