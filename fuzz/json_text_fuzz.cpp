// JSON text files into records, and the records through the duplicate test and the file form.
#include <cstddef>
#include <cstdint>

#include "commands/soil_records.h"
#include "documents/soil_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        sendrilo::Json records = sendrilo::read_json_text_records(text);
        sendrilo::AppState state;
        state.read_only = true;  // no data folder: the snapshot before an import is not written
        state.bank.load(sendrilo::Json{{"土壤养分", sendrilo::Json::array()}});
        sendrilo::append_soil_records(state, records);
        sendrilo::append_soil_records(state, records);
        sendrilo::json_dump(state.bank.document());
    } catch (const sendrilo::TableError&) {
    }
    return 0;
}
