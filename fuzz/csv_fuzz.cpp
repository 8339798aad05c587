// CSV text through both reading modes into records.
#include <cstddef>
#include <cstdint>

#include "documents/soil_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        sendrilo::csv_text_to_records(text);
    } catch (const sendrilo::TableError&) {
    }
    return 0;
}
