#pragma once
// Moving through the soil records and changing the record list from the work window.

#include "core/presenters/work_context.h"

namespace sendrilo {

// The plot as the user knows it: village, hamlet and name ("李湾村 3组 5"); empty when it has none.
std::string plot_name(const Json& record);

// A record holding every soil record key, each the empty text.
Json new_empty_record(const AppState& state);

// The buttons "第一个", "前一个" (上一地点), "后一个" (下一地点) and "最后一个".
void first_record(WorkWindow& w);
void previous_record(WorkWindow& w);
void next_record(WorkWindow& w);
void last_record(WorkWindow& w);
// Return in the counter: goes to the record whose 1-based number is typed before any "(".
void to_current_record(WorkWindow& w);

// Inserts an empty record before the current one and shows it.
void insert_newrecord(WorkWindow& w);
// What a new record starts with: nothing (the "新增" button, clearing all records), or the seven
// location texts of the form (a location typed that no record has yet).
enum class NewRecord { Empty, AtFormLocation };
// Appends a new record and shows it.
void add_newrecord(WorkWindow& w, NewRecord kind = NewRecord::Empty);
// Appends a copy of the current record and shows it.
void copy_to_newrecord(WorkWindow& w);
// Deletes the current record after a question; never leaves the list empty.
void delete_record(WorkWindow& w);
// Deletes every record after two questions, leaving one empty record.
void clear_records(WorkWindow& w);

}  // namespace sendrilo
