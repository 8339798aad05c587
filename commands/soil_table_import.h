#pragma once
// A soil table read once and the plan of how its columns fill records: what the preview shows,
// what the command line's --dry-run prints, and what the import stores; the report after it;
// the column corrections remembered per header in the data folder.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands/soil_records.h"
#include "commands/soil_columns.h"
#include "commands/soil_units.h"
#include "documents/soil_table.h"

namespace sendrilo {

struct ImportOptions {
    std::vector<ColumnOverride> overrides;  // applied after the remembered corrections
    bool use_remembered = true;
    std::filesystem::path data_folder;  // where corrections are remembered; "" for none
    std::vector<std::pair<std::string, std::string>> fills;  // see ImportPlan::fills
};

struct ImportPlan {
    std::filesystem::path file;
    TableSource source;
    std::size_t header_at = 0;  // the header row's index in source.sheet.rows
    std::size_t header_rows = 1;  // 2: a row of names under a row of group names, read as one
    std::optional<std::size_t> units_at;  // a row of units under the header
    ColumnMapping mapping;
    bool remembered = false;  // a remembered mapping was applied
    std::string imported_on;  // the date the records' source names ("2027-01-03")
    // Location levels given for the whole table ("省" → "河南省"): they fill the records
    // whose own cell for the level is empty.
    std::vector<std::pair<std::string, std::string>> fills;
};
// Gives `level` the text `value` for the whole table ("" takes the fill away).
void set_level_fill(ImportPlan& plan, const std::string& level, const std::string& value);
// The text given for `level`, "" for none.
std::string level_fill(const ImportPlan& plan, const std::string& level);
// Reads "省=河南省": a location level above the plot and its text; nothing otherwise.
std::optional<std::pair<std::string, std::string>> read_level_fill(std::string_view text);

// Reads the file once and guesses the header row and the mapping, then applies the remembered
// corrections and the overrides. Throws TableError with the reason in Chinese.
ImportPlan plan_import(const std::filesystem::path& file, const ImportOptions& options = {},
                       const ImportProgress& progress = {});
// Why the plan cannot be imported (a header cell naming several keys: a wrong separator; no
// column naming a key), "" when it can.
std::string plan_problem(const ImportPlan& plan);
// Another worksheet of a workbook: the header and the mapping are found afresh. Throws
// TableError when the sheet holds a table with its samples across.
void select_sheet(ImportPlan& plan, std::size_t index);
// Another header row (an index into source.sheet.rows): the mapping is guessed afresh.
void set_header_row(ImportPlan& plan, std::size_t index);
// A text table read again from the bytes already held, with another encoding or separator.
void reread_text_table(ImportPlan& plan, const TextReading& reading);
// The header cells' texts, one per column of the sheet; a two-row header's cell is
// "group|name" ("采样地点|乡镇") where both rows hold a text.
std::vector<std::string> plan_headers(const ImportPlan& plan);
// The first row index of the data, after the header and the units row.
std::size_t plan_data_start(const ImportPlan& plan);

// Each column's unit as found (header or units row) and its conversion to the record's unit.
struct ColumnUnit {
    std::string written;  // "mg/kg" as the table gives it, "" for none
    UnitConversion conversion;
};
std::vector<ColumnUnit> plan_units(const ImportPlan& plan);

// A cell whose value is not stored because it cannot be trusted.
struct QuestionableValue {
    std::size_t row = 0;  // 1-based row of the sheet
    std::string column;   // the column's header
    std::string text;     // the cell as written
    std::string why;
};
// "第 5 行 有效磷“1O4”：数字中混有字母“O”".
std::string questionable_line(const QuestionableValue& q);

struct PlannedRecords {
    Json records = Json::array();
    std::vector<std::size_t> ignored_rows;  // 1-based rows after the header that hold no record
    // The rows that are not plots, by kind ("统计行", "隐藏行", "重复表头"), in order found.
    std::vector<std::pair<std::string, std::vector<std::size_t>>> skipped;
    std::vector<QuestionableValue> questionable;
    // Plot numbers, sample numbers or names the sheet holds as dates: stored as the text shown.
    std::vector<QuestionableValue> dated;
    std::vector<std::size_t> not_numbers;   // per column: soil cells that are not numbers
    std::vector<std::string> notes;  // what was read in a particular way (plots from 样品编号)
    // The keys the table gives (its columns, a split place's levels, the levels filled for the
    // whole table, the plot): the only ones compared with the records already stored, so that
    // a table without 硒 or 户主 (an older export) adds no copy of a record that has them.
    RecordKeys keys;
};
// The keys compared for these records; none (every key) for a JSON text's records.
inline const RecordKeys* compared_keys(const PlannedRecords& planned) {
    return planned.keys.empty() ? nullptr : &planned.keys;
}
PlannedRecords plan_records(const ImportPlan& plan);
// Lets go of the table's rows below the header and of the file's bytes: what the report reads
// of the plan (the header, the units, the worksheets' names) stays.
void release_table_rows(ImportPlan& plan);
// plan_records for an import that plans once (the command line): each row is let go of once
// read, then release_table_rows, so a large import never holds the table and its records at
// once.
PlannedRecords take_planned_records(ImportPlan& plan);
// The questionable values as the preview and the report list them: the first
// kListedQuestionable, then how many more there are.
inline constexpr std::size_t kListedQuestionable = 200;
std::vector<std::string> questionable_lines(const PlannedRecords& planned);
// The same for the identifiers stored as the dates they show.
std::vector<std::string> dated_lines(const PlannedRecords& planned);
// A whole place ("河南省驻马店市正阳县熊寨镇大刘庄村一组") split at the endings of its levels:
// (level, text) pairs in order; a rest that ends no level comes last with the level "".
std::vector<std::pair<std::string, std::string>> split_place(std::string_view place);

// The mapping as lines ("碱解氮(mg/kg) → 氮（mg/kg）", "全氮：全氮 不是碱解氮，未导入").
std::vector<std::string> mapping_lines(const ImportPlan& plan);
// Two columns for one key, texts in number columns (per column), soil values without a column.
std::vector<std::string> plan_warnings(const ImportPlan& plan, const PlannedRecords& planned);
// The report after an import: appended and skipped on the first line, then the rows ignored and
// why, the mapping and the warnings.
std::string import_report(const ImportPlan& plan, const PlannedRecords& planned,
                          const ImportCounts& counts);
// "未导入：统计行 3 行，隐藏行 1 行，重复表头 2 行".
std::string skipped_text(const PlannedRecords& planned);
// The same before storing (the preview's counts and the command line's --dry-run).
ImportCounts count_new_records(const AppState& state, const Json& records,
                               const RecordKeys* compared = nullptr);

// Corrections remembered for tables with the same header, in the data folder.
inline constexpr const char* kRememberedMappingFile = "导入列对应.txt";
std::vector<ColumnOverride> remembered_corrections(const std::filesystem::path& data_folder,
                                                   const std::vector<std::string>& headers);
// Keeps the plan's corrections (or forgets them when there are none) for its header.
SaveResult remember_mapping(const std::filesystem::path& data_folder, const ImportPlan& plan);

// The whole read without a preview: the records the guessed mapping gives, or a reason.
struct SoilTableRead {
    Json records = Json::array();
    std::string reason;  // why nothing was read (Chinese), "" when the file was read
};
SoilTableRead read_soil_table(const std::filesystem::path& path,
                              const ImportProgress& progress = {});
Json soil_table_records(const std::filesystem::path& path, const ImportProgress& progress = {});
// Reads a file and appends its records: the import without a window.
ImportCounts import_soil_table(AppState& state, const std::filesystem::path& path,
                               const ImportProgress& progress = {});

}  // namespace sendrilo
