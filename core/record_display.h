#pragma once
// Showing a soil record in the work form, and storing typed values into the current record.

#include "core/work_window.h"

namespace sendrilo {

// Shows the record at `index` (the first one, made current, when `index` names none), returns
// to the record view, writes the counter, focuses 目标产量 and reruns the default fertilisers.
void show_record(WorkWindow& w, long long index);
// Writes a record into the location and soil fields and colours them against the critical values.
void fill_value(WorkWindow& w, const Json& record);
// Stores a value under `key` in the current record and marks the data bank changed.
void save_soil_data_input(WorkWindow& w, const std::string& key, const Json& value);

}  // namespace sendrilo
