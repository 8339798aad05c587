#pragma once
// Helpers shared by the table readers and writer.

#include <filesystem>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <string_view>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/model/json_file.h"
#include "core/model/utf8.h"
#include "documents/soil_table.h"

namespace sendrilo {

// The whole file, refusing files larger than kMaxTableBytes; throws TableError.
std::string read_table_file(const std::filesystem::path& path);

// Refuses a cell text over kMaxCellChars characters, naming its place (0-based row and column):
// one huge text copied into many cells must not fill the data bank.
void check_cell_text(std::string_view text, std::size_t row, std::size_t column,
                     std::size_t max_chars = kMaxCellChars);
// The text the cells of one table may hold in all. A workbook keeps a text once and lets any
// number of cells point at it, so a small file can stand for a huge table (2 MB for a data bank
// of gigabytes): at most 32 times the file's size, at least 64 MiB, never more than 512 MiB.
class CellTextBudget {
  public:
    explicit CellTextBudget(std::size_t file_bytes);
    // Counts a text cell; throws TableError once the table's texts go beyond the budget.
    void take(const Json& value);

  private:
    std::size_t file_bytes_, limit_, used_ = 0;
};

// A column's letters as a spreadsheet shows them (0 -> "A", 27 -> "AB").
std::string column_letters(std::size_t column);

// GB18030 (which includes GBK and GB2312) text as UTF-8; throws TableError when it is not that
// either.
std::string gb18030_to_utf8(std::string_view text);

// An ISO 8601 date, date-time or time ("2024-05-01", "2024-05-01T08:30:00", "08:30:00") as a
// spreadsheet serial day number in the 1900 or 1904 date system.
std::optional<double> iso_date_serial(std::string_view text, bool date1904);
// Whether a number format shows a date or a time ("yyyy-mm-dd", "m\"月\"d\"日\"", "h:mm").
bool is_date_format(std::string_view code);
// A built-in number format's code as a Chinese-language spreadsheet shows it; "" for one that
// is not a date.
std::string_view builtin_date_format(unsigned id);
// A serial day number written out by a date format, as the sheet shows it (46082 by
// "m\"月\"d\"日\"" is "3月1日"); "" for a serial no date has.
std::string date_shown(double serial, std::string_view code, bool date1904);
bool is_percent_format(std::string_view code);
// What a number format does to the number it shows: a date format's code, or a percentage.
struct CellFormat {
    std::string date;  // "" when no date
    bool percent = false;
    std::size_t zeros = 0;  // "000": a whole number shown with leading zeros ("007")
};
// A whole number a "000" format shows with leading zeros, as that text ("007"); nothing for
// any other number or format. A sample number typed 007 stays 007.
std::optional<std::string> zero_padded(double value, const CellFormat& format);
CellFormat cell_format(std::string_view code);
CellFormat builtin_cell_format(unsigned id);
// Marks the worksheet's hidden columns (0-based in the worksheet) in the sheet's numbering.
void set_hidden_columns(Sheet& sheet, const std::vector<std::uint32_t>& worksheet_columns);
// Moves a row's cells (and the texts its dates show) `by` columns to the left.
void shift_row_columns(SheetRow& row, std::uint32_t by);

// A merged area of a sheet, 0-based and inclusive, in the sheet's own columns.
struct CellRange {
    std::uint32_t first_row = 0, first_col = 0, last_row = 0, last_col = 0;
};
// Gives every cell of each merged area the value of its top-left cell, as a person reads it.
void fill_merges(std::vector<SheetRow>& rows, const std::vector<CellRange>& merges);
// What FreeXL does not give of an .xls worksheet (0-based), read from the workbook stream:
// formula and boolean cells, the merged areas and the hidden rows.
struct XlsSheetExtras {
    XlsExtraCells cells;
    std::vector<CellRange> merges;
    std::vector<std::uint32_t> hidden_rows;
    std::vector<std::uint32_t> hidden_columns;
    // Number cells shown as dates, with the date format they are shown by, and as percentages.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::string> date_formats;
    std::set<std::pair<std::uint32_t, std::uint32_t>> percent_cells;
    std::map<std::pair<std::uint32_t, std::uint32_t>, CellFormat> padded_cells;  // see zero_padded
};
XlsSheetExtras read_xls_sheet_extras(const std::filesystem::path& path, std::size_t sheet);
// Rows (sorted, columns as in the sheet) with merges filled, numbered from the first used column.
Sheet sheet_of_rows(std::vector<SheetRow> rows, const std::vector<CellRange>& merges,
                    std::string name);

// A formula moved by a row and column offset (relative references only).
std::string shift_formula(std::string_view formula, long long drow, long long dcol);

// What a worksheet cell can hold: valid UTF-8, none of the characters XML forbids (controls
// become blanks, U+FFFE, U+FFFF and broken bytes "�"), at most 32767 characters. `replaced`
// says whether anything changed.
std::string workbook_text(const std::string& s, bool* replaced = nullptr);

}  // namespace sendrilo
