// The legacy .xls reader over FreeXL: the first worksheet as a sparse grid. FreeXL gives formula
// and boolean cells no value; those come from read_xls_formula_cells.

#include <freexl.h>

#include <algorithm>

#include "documents/soil_table.h"
#include "documents/table_cells.h"

namespace sendrilo {

namespace {

struct XlsHandle {
    const void* handle = nullptr;
    ~XlsHandle() {
        if (handle) freexl_close(handle);
    }
};

}  // namespace

Workbook read_xls_book(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) throw TableError("所选路径是文件夹");
    auto size = std::filesystem::file_size(path, ec);
    if (ec) throw TableError("文件无法打开");
    if (size > kMaxTableBytes) throw TableError("文件过大，拒绝读取");

    XlsHandle xls;
    if (freexl_open(path.string().c_str(), &xls.handle) != FREEXL_OK)
        throw TableError("文件不是有效的 xls 工作簿");
    unsigned int sheets = 0;
    if (freexl_get_info(xls.handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
        throw TableError("工作簿中没有工作表");
    unsigned int datemode = 0;
    freexl_get_info(xls.handle, FREEXL_BIFF_DATEMODE, &datemode);
    bool date1904 = datemode == FREEXL_BIFF_DATEMODE_1904;

    Workbook book;
    std::size_t cell_count = 0;
    for (unsigned short s = 0; s < sheets; ++s) {
        if (freexl_select_active_worksheet(xls.handle, s) != FREEXL_OK) {
            if (s == 0) throw TableError("工作表无法读取");
            continue;
        }
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_worksheet_dimensions(xls.handle, &rows, &columns) != FREEXL_OK) {
            if (s == 0) throw TableError("工作表无法读取");
            continue;
        }
        const char* name = nullptr;
        freexl_get_worksheet_name(xls.handle, s, &name);
        const XlsSheetExtras extras = read_xls_sheet_extras(path, s);
        const XlsExtraCells& extra = extras.cells;
        std::vector<SheetRow> sheet_rows;
        for (unsigned int r = 0; r < rows; ++r) {
            SheetRow row;
            row.row = r;
            row.hidden = std::find(extras.hidden_rows.begin(), extras.hidden_rows.end(), r) !=
                         extras.hidden_rows.end();
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue cell;
                if (freexl_get_cell_value(xls.handle, r, c, &cell) != FREEXL_OK)
                    throw TableError("工作表的单元格无法读取");
                Json value;
                switch (cell.type) {
                    case FREEXL_CELL_INT:
                        value = static_cast<double>(cell.value.int_value);
                        break;
                    case FREEXL_CELL_DOUBLE:
                        value = cell.value.double_value;
                        break;
                    case FREEXL_CELL_TEXT:
                    case FREEXL_CELL_SST_TEXT:
                        if (cell.value.text_value && *cell.value.text_value) {
                            check_cell_text(cell.value.text_value, r, c);
                            value = std::string(cell.value.text_value);
                        }
                        break;
                    case FREEXL_CELL_DATE:
                    case FREEXL_CELL_DATETIME:
                    case FREEXL_CELL_TIME:
                        if (cell.value.text_value) {
                            std::string text = cell.value.text_value;
                            if (auto serial = iso_date_serial(text, date1904)) {
                                value = *serial;
                                auto f = extras.date_formats.find({r, c});
                                row.dates.emplace_back(
                                    c, date_shown(*serial, f == extras.date_formats.end() ? "yyyy-mm-dd" : std::string_view(f->second), date1904));
                            } else if (!text.empty()) {
                                value = text;
                            }
                        }
                        break;
                    default:
                        break;
                }
                if (value.is_null()) {
                    auto it = extra.find({r, c});
                    if (it == extra.end() || (it->second.is_string() &&
                                              it->second.get_ref<const std::string&>().empty()))
                        continue;
                    value = it->second;
                }
                if (++cell_count > kMaxTableCells) throw TableError("表格过大（单元格超过五百万个）");
                if (value.is_number() && extras.percent_cells.count({r, c})) row.percents.push_back(c);
                if (auto p = extras.padded_cells.find({r, c}); p != extras.padded_cells.end() && value.is_number())
                    if (auto padded = zero_padded(value.get<double>(), p->second)) value = std::move(*padded);
                row.cells.emplace_back(c, std::move(value));
            }
            if (!row.cells.empty()) sheet_rows.push_back(std::move(row));
        }
        book.sheets.push_back(sheet_of_rows(std::move(sheet_rows), extras.merges, name ? name : ""));
        set_hidden_columns(book.sheets.back(), extras.hidden_columns);
    }
    if (book.sheets.empty()) throw TableError("工作簿中没有工作表");
    return book;
}

Sheet read_xls_sheet(const std::filesystem::path& path) {
    Workbook book = read_xls_book(path);
    return std::move(book.sheets.front());
}

}  // namespace sendrilo
