#pragma once
// The formula's view of a plot's soil, read from the work form, and the crop's critical soil
// values with the view that shows and edits them in the soil fields.

#include <string>

#include "core/work_window.h"

namespace sendrilo {

struct SoilTest {
    std::string 地点;  // the seven location texts joined
    // Absolute values of the soil fields; 0 where a field does not read or is absent.
    double 氮 = 0, 磷 = 0, 钾 = 0, 钙 = 0, 镁 = 0, 硫 = 0, 硼 = 0, 钼 = 0, 铁 = 0, 锌 = 0, 铜 = 0,
           锰 = 0, 氯 = 0, 钴 = 0, 硅 = 0, 有机质 = 0;
    double pH = 6.0;
};

// Whether a soil field's text holds no test result: empty, or reading as 0 (the record display
// shows a 0 as an empty field). A detection limit such as "<0.1" or "未检出" is a result.
bool soil_value_missing(const std::string& shown);
// Reads the soil test from the form. An unreadable pH counts as 6.0.
SoilTest read_soil_test(const WorkForm& form);
// The same, writing 6.0 back into an unreadable pH field.
SoilTest 获取土壤化验值(WorkWindow& w);

// The current crop's critical value under `key`; 0 when the crop has none or lacks the key.
double 获取临界养分值(const AppState& state, const std::string& key);
// Stores a critical value for the current crop (only when it has critical values at all).
void 保存临界值(AppState& state, const std::string& key, const Json& value);
// Shows the crop's critical values in the soil fields, painted red.
void threshold_show(WorkWindow& w);
// The menu command "临界值": switches between the critical values and the current record.
void 显示临界养分值(WorkWindow& w);

// The crop's threshold set, or nothing when the data bank holds none for it.
const Json* crop_thresholds(const AppState& state);

}  // namespace sendrilo
