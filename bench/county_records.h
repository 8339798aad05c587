#pragma once
// County-scale soil records for the benches: four provinces down to plots, every soil value set.

#include <string>

#include "core/databank/app_state.h"
#include "documents/soil_table.h"

namespace sendrilo::bench {

// `salt` makes the plot names of two calls differ, so that one set is new to the other.
inline Json county_records(int count, int salt) {
    Json records = Json::array();
    const char* provinces[] = {"山东省", "河北省", "河南省", "辽宁省"};
    for (int i = 0; i < count; ++i) {
        Json r = Json::object();
        r["省"] = provinces[i % 4];
        r["市"] = "市" + std::to_string(i % 17);
        r["县"] = "县" + std::to_string(i % 53);
        r["乡"] = "乡镇" + std::to_string(i % 101);
        r["村"] = "村" + std::to_string(i % 499);
        r["屯"] = "组" + std::to_string(i % 7);
        r["地块"] = "地块" + std::to_string(salt) + "-" + std::to_string(i);
        int k = 0;
        for (const auto& key : soil_record_keys()) {
            if (k++ < 7) continue;
            r[key] = static_cast<double>((i * 31 + k * 7) % 997) / 10.0;
        }
        records.push_back(std::move(r));
    }
    return records;
}

}  // namespace sendrilo::bench
