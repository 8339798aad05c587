#pragma once
// Soil tables: reading .xlsx, .xls, .csv and JSON text files into soil records, appending them
// to the data bank without duplicates, and writing the records out as a workbook.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/databank/file_write.h"
#include "core/model/json_file.h"

namespace sendrilo {

// Longest accepted cell text, in characters.
inline constexpr std::size_t kMaxCellChars = 1000;

// A reader's reason for giving up, in Chinese.
class TableError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Called with a percentage, 0 to 100, rising; a long import shows it in a progress dialog.
using ImportProgress = std::function<void(int percent)>;

// Rows of a table: every cell is null (empty), a number or a text.
using TableRow = std::vector<Json>;
using TableRows = std::vector<TableRow>;

// A worksheet as read: the rows that hold at least one value, top to bottom, with their cells
// sorted by column and numbered from the used range's first column. Empty cells are left out.
struct SheetRow {
    std::uint32_t row = 0;  // 0-based row number in the sheet
    bool hidden = false;    // hidden in the workbook (a filter left on, a row put away)
    std::vector<std::pair<std::uint32_t, Json>> cells;
    // The cells formatted as dates, by column, with the text the sheet shows ("3月1日"): a
    // cell holds the date's serial number, which is not what a person typed or sees.
    std::vector<std::pair<std::uint32_t, std::string>> dates;
    // The columns of cells formatted as percentages: the cell holds 0.0152 for the 1.52% shown.
    std::vector<std::uint32_t> percents;
};
// The text a date cell shows, or nothing when the cell is no date.
const std::string* shown_date(const SheetRow& row, std::uint32_t column);
bool shown_as_percent(const SheetRow& row, std::uint32_t column);
// "1.52%" for 0.0152: a percentage cell's number as the sheet shows it.
std::string percent_shown(double fraction);
struct Sheet {
    std::string name;         // the worksheet's name, "" for a text table
    std::uint32_t width = 0;  // columns of the used range
    std::vector<SheetRow> rows;
    std::uint32_t first_column = 0;  // the worksheet's 0-based column that is column 0 here
    // Columns the workbook hides (an old result put away), in this sheet's numbering, sorted.
    std::vector<std::uint32_t> hidden_columns;
};
bool column_hidden(const Sheet& sheet, std::uint32_t column);

// The worksheets of a workbook and the one it opens on.
struct Workbook {
    std::vector<Sheet> sheets;
    std::size_t active = 0;
};

// Limits far above any county's table that keep a zip bomb or a junk file from exhausting
// memory: file and archive part size, cells holding a value, values in a JSON text.
inline constexpr std::size_t kMaxTableBytes = std::size_t{256} << 20;
inline constexpr std::size_t kMaxTableCells = 5'000'000;
inline constexpr std::size_t kMaxJsonValues = 5'000'000;

// The active worksheet of an .xlsx workbook. Cells are numbers (booleans 1.0/0.0, dates their
// serial day number) or texts (an error cell its text). A formula cell gives its cached result;
// one that was never calculated gives its formula text "=…".
// A cell text over `max_cell_chars` characters is refused naming its place.
Sheet read_xlsx_bytes(std::string_view bytes, const ImportProgress& progress = {},
                      std::size_t max_cell_chars = kMaxCellChars);
Sheet read_xlsx_sheet(const std::filesystem::path& path, const ImportProgress& progress = {},
                      std::size_t max_cell_chars = kMaxCellChars);
// Every worksheet of an .xlsx workbook (chart sheets and sheets that do not read left out),
// merged cells filled, hidden rows marked.
Workbook read_xlsx_book(std::string_view bytes, const ImportProgress& progress = {},
                        std::size_t max_cell_chars = kMaxCellChars);
// An OpenDocument spreadsheet (.ods): every table of its content.xml.
Workbook read_ods_bytes(std::string_view bytes);
// SpreadsheetML 2003: an XML workbook, often named .xls.
bool is_spreadsheet_xml(std::string_view bytes);
Workbook read_spreadsheet_xml(std::string_view bytes);
// The first worksheet of an .xls workbook; date cells become their serial day number, booleans
// 1.0/0.0, formula cells their cached result.
Sheet read_xls_sheet(const std::filesystem::path& path);
// The cells FreeXL gives no value, by (row, column): formula cells' cached results (number, text,
// boolean 1.0/0.0, error text) and boolean cells, from the workbook stream of the first sheet.
using XlsExtraCells = std::map<std::pair<std::uint32_t, std::uint32_t>, Json>;
XlsExtraCells read_xls_formula_cells(const std::filesystem::path& path);
// Every worksheet of an .xls workbook, merged cells filled, hidden rows marked.
Workbook read_xls_book(const std::filesystem::path& path);

// CSV text (comma, double quotes, CRLF or LF; UTF-8 with an optional byte order mark, or
// GB18030 when the text is not UTF-8) to rows;
// a cell that reads as a number becomes a floating-point number, an empty cell null. A blank
// line is a row without cells. Throws TableError when the text is not UTF-8.
TableRows parse_csv(std::string_view text, const ImportProgress& progress = {});

// Text (already UTF-8) split into rows at `separator` with double-quote quoting; cells are texts,
// empty cells null. A cell text over kMaxCellChars characters is refused naming its place.
TableRows split_text_table(std::string_view text, char separator,
                           const ImportProgress& progress = {});

// The objects of a JSON text's top-level array, unchanged. Throws TableError when the text does
// not parse, is not UTF-8 or nests deeper than any soil record could.
Json read_json_text_records(std::string_view text);

// What a file holds, found from its content: a workbook whatever its extension, an HTML table
// (as web systems export them, often named .xls), a JSON list of records, or delimited text.
enum class TableFormat { xlsx, xls, html, json, text, ods, xml };
const char* table_format_name(TableFormat format);

// How a text file is read; "" and 0 leave it to detection.
struct TextReading {
    std::string encoding;  // one of kTextEncodings
    char separator = 0;    // ',', ';' or '\t'
};
// "UTF-16" and "UTF-32" are little-endian (as Windows writes them) unless their mark says other.
inline const std::vector<std::string> kTextEncodings{"UTF-8",  "GB18030", "UTF-16",
                                                     "UTF-16BE", "UTF-32", "UTF-32BE"};

// Whether a header cell names a record key: what tells the separator of a text table.
using NamesKey = bool (*)(std::string_view cell);

// A table file as read once: the sheet of cells, or the records of a JSON text.
struct TableSource {
    TableFormat format = TableFormat::text;
    Sheet sheet;
    Json records = Json::array();  // TableFormat::json
    bool zero_is_empty = false;    // a text table's zero is an empty value
    std::string bytes;             // a text table's bytes, to read again another way
    std::string encoding;          // text and HTML tables: the encoding used
    char separator = 0;            // text tables: the separator used
    NamesKey names_key = nullptr;  // text tables: how the separator was told
    // A workbook's worksheets: `sheet` is sheets[sheet_at], moved out while it is the one read.
    std::vector<Sheet> sheets;
    std::size_t sheet_at = 0;
    std::vector<std::string> sheet_names;
};
// Makes worksheet `index` of a workbook the one read.
void switch_sheet(TableSource& source, std::size_t index);
// The reader a file needs by its own extension, in any case: ".xlsx", ".xls", ".csv", ".txt",
// or "" for any other file.
std::string table_kind(const std::filesystem::path& path);
// Reads a table file once, choosing the reader by content. Throws TableError (an empty file:
// "文件是空的").
TableSource read_table_source(const std::filesystem::path& path,
                              const ImportProgress& progress = {}, NamesKey names_key = nullptr);
// Reads a text table's bytes (again) with the encoding and separator given or detected.
void read_text_table(TableSource& source, const TextReading& reading,
                     const ImportProgress& progress = {});
// An HTML document's largest table as a sheet.
Sheet read_html_table(std::string_view bytes);

// Where an imported record came from (file, sheet, row, date); no part of its identity.
inline constexpr const char* kSourceKey = "来源";
// Equality of records as the duplicate test sees it, and a hash consistent with it: the source
// does not count, an empty member is no member ("户主": "" and no 户主 are alike), and a location
// compares as its text (12 and "12" are one plot).
// `only`: the keys compared, those a table has columns for; a key it lacks (硒 in a table
// without it) tells nothing about a record already stored.
using RecordKeys = std::vector<std::string>;
bool soil_records_equal(const Json& a, const Json& b, const RecordKeys* only = nullptr);
std::uint64_t soil_record_hash(const Json& record, const RecordKeys* only = nullptr);

// The export columns, in order: the places, the soil values, then the plot's area, farmer,
// telephone and position.
const std::vector<std::string>& export_columns();
// Called with the records written so far and their number; false stops the export.
using ExportProgress = std::function<bool(std::size_t written, std::size_t total)>;
inline constexpr const char* kExportCancelled = "导出已取消";
// Writes the table as a workbook with the sheet "耕地参数表", replacing `file` only once the
// new workbook is complete and on disk. Stopped by `progress`, it leaves `file` as it was and
// gives the reason kExportCancelled.
SaveResult write_soil_workbook(const std::vector<TableRow>& table,
                               const std::filesystem::path& file,
                               const ExportProgress& progress = {});
SaveResult write_soil_workbook(std::size_t rows,
                               const std::function<TableRow(std::size_t)>& row_at,
                               const std::filesystem::path& file,
                               const ExportProgress& progress = {});
inline constexpr const char* kExportFileName = "耕地参数表.xlsx";

}  // namespace sendrilo
