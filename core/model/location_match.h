#pragma once
// Finding plots by their location: the match that the location lists, the filters and the batch
// formula share, and the choices of plots around one plot.

#include <cstddef>
#include <string>
#include <vector>

#include "core/model/locations.h"

namespace sendrilo {

// Positions of the records whose value at every level 0..texts.size()-1 contains that level's
// text, in data bank order. An empty text matches everything.
std::vector<std::size_t> matching_records(const RecordTable& records,
                                          const std::vector<std::string>& texts);

// The distinct values at location level `level` (0 = 省 … 6 = 地块) of the records at `positions`, in order of first appearance.
std::vector<std::string> distinct_location_values(const RecordTable& records,
                                                  const std::vector<std::size_t>& positions,
                                                  std::size_t level);

// A choice of plots around the shown one for the batch formula: the plot itself, or every plot
// whose location equals its own down to a level, or all plots. Nothing is written to choose.
struct LocationScope {
    std::string label;  // "本村（李湾村）：24 个地块"
    int level = -1;     // deepest location level compared (6: the plot alone), -1 all plots
    std::vector<std::size_t> positions;
};
// The scopes of the record at `shown`, narrowest first: "本地块", then "本组/屯", "本村", "本乡镇"
// and "本县" where the plot's own value at that level is not empty, then "全部地块". Locations
// are compared whole, so 张庄 does not take in 大张庄.
std::vector<LocationScope> location_scopes(const RecordTable& records, std::size_t shown);
// The scope offered first: the village when the plot names one, else the plot alone.
std::size_t default_scope(const std::vector<LocationScope>& scopes);

}  // namespace sendrilo
