#pragma once
// Location values of soil records and the lists built from them.

#include <string>
#include <vector>

#include "core/json_file.h"

namespace sendrilo {

// A record's value under `key` as the window shows and compares it (value_text: an imported
// plot 12 is stored as 12.0 and shows "12.0"); a missing key is "".
std::string location_text(const Json& record, const std::string& key);

// The distinct "省" values of the records, in the order of their first appearance.
std::vector<std::string> combo_value(const Json& records);

}  // namespace sendrilo
