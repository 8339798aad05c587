/*
 * Sets, replaces or removes the price stored on a fertiliser's catalogue entry. import_prices
 * makes two passes: the first reads every value and returns at the first bad one, the second
 * stores the prices one by one through set_fertilizer_price, so a refused file leaves the bank
 * untouched.
 */
#include "commands/price_edit.h"

namespace sendrilo {

std::string set_fertilizer_price(AppState& state, const std::string& content_type,
                                 const std::string& name, std::optional<double> price) {
    const Json* catalogue = state.bank.catalogue(content_type);
    if (!catalogue) return "肥料数据库中没有含量类型“" + content_type + "”。";
    auto it = catalogue->find(name);
    if (it == catalogue->end() || !it->is_object())
        return "“" + content_type + "”肥料数据库中没有“" + name + "”。";
    // edit_catalogue is reached only when something changes: removing an absent price or storing
    // the same one returns first. A price held as the whole number 5 still counts as different
    // from 5.0 and is rewritten as a decimal.
    auto stored = it->find(kPriceKey);
    if (!price) {
        if (stored == it->end()) return "";
        state.bank.edit_catalogue(content_type)[name].erase(kPriceKey);
    } else {
        if (stored != it->end() && stored->is_number_float() && stored->get<double>() == *price)
            return "";
        state.bank.edit_catalogue(content_type)[name][kPriceKey] = *price;
    }
    return "";
}

PriceImport import_prices(AppState& state, const std::vector<PriceFileLine>& lines) {
    PriceImport out;
    std::vector<std::optional<double>> prices;
    prices.reserve(lines.size());
    for (const auto& l : lines) {
        // In a file an empty value is more likely a slip than a wish to remove; "-" removes,
        // as on the command line.
        PriceText p = l.value == "-" ? PriceText{true, std::nullopt, {}} : read_price(l.value);
        if (!p.ok || (l.value != "-" && !p.price)) {  // a blank value reads as no price
            out.error = "第" + std::to_string(l.line) + "行（" + l.name + "）：" +
                        (p.ok ? std::string("缺少单价；要删除单价请写“-”。") : p.error);
            return out;
        }
        prices.push_back(p.price);
    }
    // prices[i] belongs to lines[i]. An unknown name is listed and the lines after it are still
    // stored.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string type =
            lines[i].content_type.empty() ? kPercentCatalogue : lines[i].content_type;
        if (!set_fertilizer_price(state, type, lines[i].name, prices[i]).empty()) {
            out.not_found.push_back(lines[i].name + "（" + type + "）");
            continue;
        }
        ++out.stored;
    }
    return out;
}

}  // namespace sendrilo
