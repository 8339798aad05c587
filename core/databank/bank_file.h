#pragma once
// The data bank's file form: read in small pieces, written whole or a slice at a time.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/bank_content.h"

namespace sendrilo {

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
    // Over its own copy of the content (the rows shared, not copied) ...
    explicit BankWriter(BankContent content) : owned_(std::move(content)), content_(&owned_) {}
    // ... or over content that outlives the writer and does not change meanwhile.
    explicit BankWriter(const BankContent* content) : content_(content) {}
    BankWriter(const BankWriter&) = delete;
    BankWriter& operator=(const BankWriter&) = delete;
    bool next(std::string& out, std::size_t records);

  private:
    BankContent owned_;
    const BankContent* content_;
    std::size_t member_ = 0, record_ = 0;
    bool in_records_ = false, done_ = false;
};

}  // namespace sendrilo
