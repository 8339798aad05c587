#pragma once
// Location values of soil records and the lists built from them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/json_file.h"
#include "core/model/record_table.h"

namespace sendrilo {

// A record's value under `key` as the window shows and compares it (value_text: an imported
// plot 12 is stored as 12.0 and shows "12.0"); a missing key is "".
std::string location_text(const Json& record, const std::string& key);

// The seven location texts of the records of one table, the key names looked up once.
class LocationTexts {
  public:
    explicit LocationTexts(const RecordTable& records);
    // location_text of record `i` at level `level` (0 = 省 … 6 = 地块).
    std::string operator()(std::size_t i, std::size_t level) const;
    // Whether that text contains `part`; an empty part is in every text.
    bool contains(std::size_t i, std::size_t level, std::string_view part) const;
    // Whether that text is `text`, compared in place.
    bool equals(std::size_t i, std::size_t level, std::string_view text) const;

  private:
    const RecordTable& records_;
    std::vector<std::optional<std::uint32_t>> ids_;
};

// The distinct "省" values of the records, in the order of their first appearance.
std::vector<std::string> combo_value(const RecordTable& records);

}  // namespace sendrilo
