#pragma once
// Finding plots by their location: the match that the location lists, the filters and the batch
// formula share, and the choices of plots around one plot.

#include <cstddef>
#include <optional>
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

// A pick in the list of one location level: nothing for "全部" (no restriction), else the value
// the level must equal, "" picking the records whose level is empty.
using LocationPick = std::optional<std::string>;
// Whether record `i` fits every pick (levels beyond the picks are free).
bool fits_picks(const LocationTexts& texts, std::size_t i, const std::vector<LocationPick>& picks);

// What the list of one level offers: the distinct non-empty values, in order of first
// appearance, of the records that fit the picks of the levels above it, and whether one of them
// has the level empty. `complete` is false when more than the limit were found (the list then
// holds the first `limit`).
struct LocationChoices {
    std::vector<std::string> values;
    bool has_empty = false;
    bool complete = true;
};
// The lists of levels `from` … 6 in one pass over the records.
std::vector<LocationChoices> location_choices(const RecordTable& records,
                                              const std::vector<LocationPick>& picks,
                                              std::size_t from, std::size_t limit);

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
// How many location levels (省 … 地块, texts in `where`) an overview of the shown plot compares:
// down to its village, else its 乡, else its county; 0 (every plot) when it names none. One plot
// alone says little about a place's soils.
int overview_depth(const std::vector<std::string>& where);

}  // namespace sendrilo
