#pragma once
// Changing the catalogue's prices: one at a time (the settings window, the command line) or
// from a price file.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/databank/app_state.h"
#include "core/formula/fertilizer_price.h"

namespace sendrilo {

// Sets the price (or removes it, given nothing) of a fertiliser already in the catalogue and
// marks the data bank changed when that changed anything. "" on success, else the reason, and
// then nothing was touched.
std::string set_fertilizer_price(AppState& state, const std::string& content_type,
                                 const std::string& name, std::optional<double> price);

// One line of a price file: 名称,单价[,类型].
struct PriceFileLine {
    std::size_t line = 0;  // 1-based, for messages
    std::string name;
    std::string value;         // as written
    std::string content_type;  // "" for the percent catalogue
};
struct PriceImport {
    std::string error;                   // why nothing was stored; "" otherwise
    std::size_t stored = 0;              // prices set or removed
    std::vector<std::string> not_found;  // "name（type）" of names the catalogue lacks
};
// Stores every line whose name the catalogue knows. A value that is not a price refuses the
// whole file: such a file is more likely mis-shaped than half right.
PriceImport import_prices(AppState& state, const std::vector<PriceFileLine>& lines);

}  // namespace sendrilo
