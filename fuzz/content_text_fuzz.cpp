// The nutrient content text parser, and the text made back from its map.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/model/nutrient_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    sendrilo::Json map = sendrilo::parse_nutrient_map(text);
    sendrilo::nutrient_map_text(map);
    return 0;
}
