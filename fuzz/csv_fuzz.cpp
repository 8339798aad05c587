// Text tables: encoding and separator detection and splitting into a sheet.
#include <cstddef>
#include <cstdint>

#include "documents/soil_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        sendrilo::TableSource source;
        source.bytes = std::string(text);
        sendrilo::read_text_table(source, {});
    } catch (const sendrilo::TableError&) {
    }
    return 0;
}
