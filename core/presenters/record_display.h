#pragma once
// Showing a soil record in the work form, and storing typed values into the current record.

#include "core/model/soil_record.h"
#include "core/presenters/work_context.h"

namespace sendrilo {

// Shows the record at `index` (the first one, made current, when `index` names none), returns
// to the record view, writes the counter, focuses 目标产量 and reruns the default fertilisers.
void show_record(WorkWindow& w, long long index);
// The bank changed under the window (undo, redo, another window): the current record (kept in
// range) or the critical values are shown afresh where the focus is, with the counter.
void refresh_record(WorkWindow& w);
// Writes a record's location and soil values into the form. A value the record lacks shows as
// an empty field, never as the value of the plot shown before; a soil value of 0 shows empty too
// (有机质 and pH aside).
void write_record(WorkForm& form, const std::string& crop, const SoilRecord& record);
// The record display: writes the record into the form and colours each soil value red when
// it is at or below the crop's critical value (black without critical values).
void fill_value(WorkWindow& w, const Json& record);
// A soil value shown red: a number at or below the crop's critical value (`thresholds`, may be
// nothing). Texts such as "<0.1" are never red; 有机质 and pH are not coloured.
bool below_critical(const Json& record, const SoilValueInfo& field, const Json* thresholds);
// Stores a value under `key` in the current record and marks the data bank changed.
void save_soil_data_input(WorkWindow& w, const std::string& key, const Json& value);

}  // namespace sendrilo
