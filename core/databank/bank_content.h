#pragma once
// What the data bank holds: its sections as a JSON document, with the soil records ("土壤养分"),
// when they are an array, kept apart in a compact table. The records' key stays in the document
// (its value null) so that the sections keep their order in the file.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/json_file.h"
#include "core/model/record_table.h"

namespace sendrilo {

inline constexpr char kRecordsKey[] = "土壤养分";

struct BankContent {
    Json sections = Json::object();
    std::optional<RecordTable> records;

    bool operator==(const BankContent& other) const {
        return sections == other.sections && records == other.records;
    }
};

// The records of a document taken out into a table, when they are an array.
BankContent bank_content(Json document);
// The whole document again (for the few that need it as one value: tests, small banks).
Json bank_json(const BankContent& content);

// Reads a data bank file in small pieces, the records straight into the table: the records never
// stand as a JSON tree. Nothing when the file cannot be read or does not parse; `error` says which.
std::optional<BankContent> read_bank_file(const std::filesystem::path& path,
                                          std::string* error = nullptr);

// The file form of the content, as json_dump writes the document it stands for.
std::string bank_dump(const BankContent& content);
// The same, handed to `sink` in pieces of about `chunk` bytes; stops when `sink` returns false.
bool bank_dump_chunked(const BankContent& content, std::size_t chunk,
                       const std::function<bool(std::string_view)>& sink);

// The file form made a slice at a time: `next` appends up to `records` more records and is
// true once the text is complete (a save that leaves the event loop free between slices).
class BankWriter {
  public:
    explicit BankWriter(BankContent content) : content_(std::move(content)) {}
    bool next(std::string& out, std::size_t records);

  private:
    BankContent content_;
    std::size_t member_ = 0, record_ = 0;
    bool in_records_ = false, done_ = false;
};

}  // namespace sendrilo
