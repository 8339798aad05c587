// OpenDocument spreadsheets (.ods: a zip holding content.xml) and SpreadsheetML 2003 (an XML
// workbook that older office programs and lab systems save as .xls), read with pugixml into
// sheets like those of the other readers: merged cells filled, hidden rows marked.

#include <zip.h>

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <set>

#include "core/model/number_text.h"
#include "documents/soil_table.h"
#include "documents/table_cells.h"

namespace sendrilo {

namespace {

// Cuts a qualified name down to the part after its last colon, so "table:table-row" and "ss:Row"
// match as "table-row" and "Row" whatever prefix the file binds. The view points into the parsed
// document and is valid only while that document lives.
std::string_view xml_local(const char* qualified) {
    const char* colon = std::strrchr(qualified, ':');
    return colon ? std::string_view(colon + 1) : std::string_view(qualified);
}

// Checks the node type first, so text and comment nodes never match an element name.
bool xml_is(pugi::xml_node n, std::string_view name) {
    return n.type() == pugi::node_element && xml_local(n.name()) == name;
}

std::string_view xml_attr(pugi::xml_node n, std::string_view name) {
    // The first attribute with this local name wins. A missing attribute and one with an empty
    // value both give an empty view, so callers can't tell the two apart.
    for (auto a : n.attributes())
        if (xml_local(a.name()) == name) return a.value();
    return {};
}

// The whole attribute must be one integer that fits: "12" gives 12, while "12px", "1.5", an empty
// value or an overflowing number gives the fallback. The result can still be negative or huge, so
// callers clamp it before using it as a count or position.
long long xml_number(pugi::xml_node n, std::string_view name, long long fallback) {
    std::string_view v = xml_attr(n, name);
    long long out = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
    if (v.empty() || ec != std::errc() || p != v.data() + v.size()) return fallback;
    return out;
}

// Limits on rows and columns, used as exclusive bounds for zero-based positions: the last row that
// can be stored is 1,048,575 and the last column 16,383.
constexpr long long kMaxRow = 1'048'576;
constexpr long long kMaxColumn = 16'384;

// Cells by absolute place while a sheet is read.
struct SheetBuilder {
    // Keyed by zero-based row, so finish() walks the rows in ascending order even if they were
    // added out of order. Rows without values have no entry.
    std::map<std::uint32_t, SheetRow> rows;
    std::vector<CellRange> merges;
    // Counts the cells stored in this sheet, copies from repeated rows and columns included. put()
    // raises it and checks it against kMaxTableCells.
    std::size_t cells = 0;

    // `shown`: the text a date cell shows, "" for any other cell; `percent`: a percentage's
    // fraction.
    void put(long long r, long long c, Json value, const std::string& shown = {}, bool percent = false) {
        // Places outside the grid are dropped without an error, and before the count, so they
        // don't use up the cell limit. This check also makes the narrowing casts below lossless.
        if (r < 0 || c < 0 || r >= kMaxRow || c >= kMaxColumn) return;
        // Counted before the cell is stored, so a small file that repeats cells many times is
        // stopped while it expands and not after memory is filled.
        if (++cells > kMaxTableCells) throw TableError("表格过大（单元格超过五百万个）");
        auto& row = rows[static_cast<std::uint32_t>(r)];
        row.row = static_cast<std::uint32_t>(r);
        row.cells.emplace_back(static_cast<std::uint32_t>(c), std::move(value));
        // Dates and percentages are side lists that name the column again. The cell itself holds
        // just the value, so these lists are what tells a date's serial number or a percentage's
        // fraction from a plain number.
        if (!shown.empty()) row.dates.emplace_back(static_cast<std::uint32_t>(c), shown);
        if (percent) row.percents.push_back(static_cast<std::uint32_t>(c));
    }
    void hide(long long r) {
        if (r < 0 || r >= kMaxRow) return;
        auto it = rows.find(static_cast<std::uint32_t>(r));
        // Marks the row at once if it already exists. The number is also kept in the list, so that
        // finish() can mark a row that put() creates later.
        if (it != rows.end()) it->second.hidden = true;
        hidden.push_back(static_cast<std::uint32_t>(r));
    }
    // Zero-based rows to hide, applied in finish(). A number that has no stored row by then has no
    // effect.
    std::vector<std::uint32_t> hidden;
    // Zero-based columns to hide, handed to set_hidden_columns() once the sheet exists.
    std::vector<std::uint32_t> hidden_columns;
    void hide_columns(long long first, long long count) {
        // Stops at the grid's edge and at 16,384 entries, so a huge repeat count can't make the
        // loop run long. With first 2 and count 3 it adds columns 2, 3 and 4.
        for (long long k = 0; k < count && first + k < kMaxColumn && hidden_columns.size() < 16384; ++k)
            if (first + k >= 0) hidden_columns.push_back(static_cast<std::uint32_t>(first + k));
    }

    // Turns the collected cells into a sheet. The rows are moved out of the builder, so call it
    // once, after the last put() and hide().
    Sheet finish(std::string name) {
        std::vector<SheetRow> out;
        out.reserve(rows.size());
        for (auto& [r, row] : rows) {
            // Sorts by column. The stable sort keeps cells that share a column in the order they
            // were added.
            std::stable_sort(row.cells.begin(), row.cells.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            std::stable_sort(row.dates.begin(), row.dates.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            std::sort(row.percents.begin(), row.percents.end());
            out.push_back(std::move(row));
        }
        for (std::uint32_t r : hidden)
            for (auto& row : out)
                if (row.row == r) row.hidden = true;
        // Hidden flags have to be on the rows before this call, since the rows are moved into the
        // sheet here.
        Sheet sheet = sheet_of_rows(std::move(out), merges, std::move(name));
        set_hidden_columns(sheet, hidden_columns);
        return sheet;
    }
};

// The columns of an ODF table, with those it hides (table:visibility collapse or filter).
void odf_columns(pugi::xml_node parent, SheetBuilder& b, long long& c) {
    for (auto col : parent.children()) {
        if (xml_is(col, "table-column-group") || xml_is(col, "table-header-columns") ||
            xml_is(col, "table-columns")) {
            // Groups only wrap columns, so the recursion carries on with the same counter c. A
            // counter of its own would put the columns after a group at the wrong place.
            odf_columns(col, b, c);
            continue;
        }
        if (!xml_is(col, "table-column")) continue;
        // One element can stand for many equal columns. The clamp keeps the step at 1 or more, so
        // c always moves forward: at c = 2 with a repeat of 3 and visibility "collapse", columns 2
        // to 4 are hidden and c becomes 5.
        const long long repeat = std::clamp<long long>(xml_number(col, "number-columns-repeated", 1), 1, kMaxColumn);
        const std::string_view visibility = xml_attr(col, "visibility");
        if (visibility == "collapse" || visibility == "filter") b.hide_columns(c, repeat);
        c += repeat;
        if (c >= kMaxColumn) return;
    }
}

// The text of an ODF paragraph: spans, spaces (text:s), tabs and line breaks.
void odf_text(pugi::xml_node n, std::string& out) {
    for (auto c : n.children()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
            out += c.value();
        } else if (xml_is(c, "s")) {
            // One text:s element stands for a run of spaces with its length in "c", 1 if absent.
            // The clamp to 1000 keeps a single element from producing an enormous string.
            out.append(static_cast<std::size_t>(std::clamp<long long>(xml_number(c, "c", 1), 1, 1000)), ' ');
        } else if (xml_is(c, "tab")) {
            out += '\t';
        } else if (xml_is(c, "line-break")) {
            // Spans, links and other wrappers are entered by the branch below for the text inside
            // them. Annotations are left out, so a note's words don't end up in the cell's text.
            out += '\n';
        } else if (c.type() == pugi::node_element && !xml_is(c, "annotation")) {
            odf_text(c, out);
        }
    }
}

// A cell's value; a date cell's serial number, with the text it shows in `shown`.
Json odf_cell_value(pugi::xml_node cell, long long r, long long c, std::string& shown) {
    // The typed value in the attributes is preferred, and the displayed paragraphs are the
    // fallback. A number or date whose attribute can't be read therefore still arrives as the text
    // shown, and a cell with neither gives null.
    const std::string_view type = xml_attr(cell, "value-type");
    std::string text;
    bool first = true;
    for (auto p : cell.children()) {
        // Only direct paragraphs count, which leaves out a cell's annotation and its paragraphs.
        // Several paragraphs are joined by line breaks.
        if (!xml_is(p, "p")) continue;
        if (!first) text += '\n';
        first = false;
        odf_text(p, text);
    }
    if (type == "float" || type == "percentage" || type == "currency") {
        // All three types give the bare number. For a percentage this is the fraction, such as
        // 0.25 for a cell showing 25%, and odf_rows() sets the percent flag.
        if (auto d = read_number(xml_attr(cell, "value"))) {
            // A number shown with leading zeros ("007") is the text shown.
            if (type == "float" && text.size() >= 2 && text[0] == '0' &&
                text.find_first_not_of("0123456789") == std::string::npos && read_number(text) == *d)
                return text;
            return *d;
        }
    } else if (type == "date" || type == "time") {
        const std::string_view v = xml_attr(cell, type == "date" ? "date-value" : "time-value");
        if (auto d = iso_date_serial(v, false)) {
            // The cell's own displayed text is kept if there is one. Otherwise the date is
            // formatted here, so a date cell gets a shown text either way.
            shown = text.empty() ? date_shown(*d, "yyyy-mm-dd", false) : text;
            return *d;
        }
    } else if (type == "boolean") {
        return xml_attr(cell, "boolean-value") == "true" ? 1.0 : 0.0;
    }
    if (text.empty()) return nullptr;
    check_cell_text(text, static_cast<std::size_t>(r), static_cast<std::size_t>(c));
    return text;
}

void odf_rows(pugi::xml_node parent, SheetBuilder& b, long long& r) {
    for (auto row : parent.children()) {
        if (xml_is(row, "table-header-rows") || xml_is(row, "table-row-group") || xml_is(row, "table-rows")) {
            // r is shared through the recursion, so rows inside a header or group take their place
            // in the same count as the rows around them.
            odf_rows(row, b, r);
            continue;
        }
        if (!xml_is(row, "table-row")) continue;
        const long long repeat = std::clamp<long long>(xml_number(row, "number-rows-repeated", 1), 1, kMaxRow);
        const std::string_view visibility = xml_attr(row, "visibility");
        const bool hidden = visibility == "collapse" || visibility == "filter";
        // Cells of one pass over the row.
        struct Cell {
            // Zero-based column, already expanded from number-columns-repeated, so each entry is
            // one place in the grid.
            long long col;
            Json value;
            std::string shown;
            bool percent;
        };
        std::vector<Cell> cells;
        long long c = 0;
        for (auto cell : row.children()) {
            // A covered cell lies under a merged one. It must still advance c, or the cells to its
            // right would shift left, but whatever it contains is ignored.
            const bool covered = xml_is(cell, "covered-table-cell");
            if (!xml_is(cell, "table-cell") && !covered) continue;
            const long long across =
                std::clamp<long long>(xml_number(cell, "number-columns-repeated", 1), 1, kMaxColumn);
            std::string shown;
            Json value = covered ? Json() : odf_cell_value(cell, r, c, shown);
            // Requires a number as well, because a percentage cell with an unreadable value falls
            // back to its text and must not be marked.
            const bool percent = value.is_number() && xml_attr(cell, "value-type") == "percentage";
            if (!value.is_null()) {
                for (long long k = 0; k < across && c + k < kMaxColumn; ++k)
                    cells.push_back({c + k, value, shown, percent});
                // Spans count the cell itself, so the last row is r + span_r - 1: a cell at row 4
                // spanning 3 rows ends at row 6. Both ends are held inside the grid.
                const long long span_c = xml_number(cell, "number-columns-spanned", 1);
                const long long span_r = xml_number(cell, "number-rows-spanned", 1);
                if (span_c > 1 || span_r > 1)
                    b.merges.push_back({static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c),
                                        static_cast<std::uint32_t>(std::min(r + span_r - 1, kMaxRow - 1)),
                                        static_cast<std::uint32_t>(std::min(c + span_c - 1, kMaxColumn - 1))});
            }
            // Advances for empty and covered cells too, by the full repeat. Two cells, the first
            // empty and repeated 5 times, put the second at column 5.
            c += across;
        }
        // A run of repeated rows with values is written out; empty runs only move on.
        const long long rows = cells.empty() ? 0 : std::min<long long>(repeat, 100'000);
        for (long long k = 0; k < rows; ++k)
            for (const auto& cell : cells) b.put(r + k, cell.col, cell.value, cell.shown, cell.percent);
        // Runs after the puts, over just the rows written. Empty hidden rows are not recorded, as
        // they have no entry to mark.
        if (hidden)
            for (long long k = 0; k < rows; ++k) b.hide(r + k);
        r += repeat;
        if (r >= kMaxRow) return;
    }
}

std::string zip_part(std::string_view bytes, const char* name) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer. It reads straight from `bytes`, which must stay
    // alive until the archive is discarded.
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY, &error) : nullptr;
    // zip_open_from_source takes over the source only on success. After a failure it still belongs
    // to this function, while after success zip_discard releases it, so freeing it in both cases
    // would be a double free.
    if (src && !za) zip_source_free(src);
    zip_error_fini(&error);
    if (!za) throw TableError("文件不是有效的 ods 工作簿（无法作为压缩包打开）");
    std::string out;
    zip_int64_t index = zip_name_locate(za, name, 0);
    zip_file_t* file = index >= 0 ? zip_fopen_index(za, static_cast<zip_uint64_t>(index), 0) : nullptr;
    if (!file) {
        // zip_discard closes the archive without writing anything. Each way out after opening must
        // call it, and the entry has to be closed first if it was opened.
        zip_discard(za);
        throw TableError(std::string("工作簿缺少 ") + name);
    }
    char buf[1 << 16];
    for (;;) {
        zip_int64_t got = zip_fread(file, buf, sizeof buf);
        // The size is checked before appending and against the bytes really unpacked, so a small
        // archive that inflates hugely is stopped near the limit. The max() keeps an error result
        // of -1 from turning into a huge unsigned number; the throw below then tells the two cases
        // apart.
        if (got < 0 || out.size() + static_cast<std::size_t>(std::max<zip_int64_t>(got, 0)) > kMaxTableBytes) {
            zip_fclose(file);
            zip_discard(za);
            throw TableError(got < 0 ? "工作簿已损坏" : "工作簿解压后过大，拒绝读取");
        }
        if (got == 0) break;
        out.append(buf, static_cast<std::size_t>(got));
    }
    zip_fclose(file);
    zip_discard(za);
    return out;
}

pugi::xml_document parse_xml(const std::string& xml, const char* what) {
    pugi::xml_document doc;
    // load_buffer parses a copy of the text, so the string may go away afterwards, as the
    // temporary passed by read_spreadsheet_xml() does. The encoding is detected from the data.
    auto res = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_auto);
    if (!res) throw TableError(std::string(what) + "已损坏：" + res.description());
    return doc;
}

}  // namespace

Workbook read_ods_bytes(std::string_view bytes) {
    const std::string content = zip_part(bytes, "content.xml");
    pugi::xml_document doc = parse_xml(content, "工作簿的 content.xml ");
    Workbook book;
    auto root = doc.document_element();
    for (auto body : root.children()) {
        if (!xml_is(body, "body")) continue;
        for (auto sheetdoc : body.children()) {
            if (!xml_is(sheetdoc, "spreadsheet")) continue;
            for (auto table : sheetdoc.children()) {
                if (!xml_is(table, "table")) continue;
                // Builder and counters start anew for each table, so positions and the cell limit
                // apply to one sheet at a time.
                SheetBuilder b;
                long long r = 0, c = 0;
                odf_columns(table, b, c);
                odf_rows(table, b, r);
                book.sheets.push_back(b.finish(std::string(xml_attr(table, "name"))));
            }
        }
    }
    if (book.sheets.empty()) throw TableError("工作簿中没有工作表");
    return book;
}

bool is_spreadsheet_xml(std::string_view bytes) {
    // Looks for the namespace and root name near the start without parsing, so it is cheap to call
    // on any file. A match is a hint; read_spreadsheet_xml() still checks the root element itself.
    std::string_view head = bytes.substr(0, 4096);
    return head.find("urn:schemas-microsoft-com:office:spreadsheet") != std::string_view::npos &&
           head.find("Workbook") != std::string_view::npos;
}

Workbook read_spreadsheet_xml(std::string_view bytes) {
    pugi::xml_document doc = parse_xml(std::string(bytes), "XML 工作簿");
    auto root = doc.document_element();
    if (!xml_is(root, "Workbook")) throw TableError("XML 文件不是工作簿");
    Workbook book;
    // The date format of each style, by its ID, and the styles of percentages.
    std::map<std::string, std::string, std::less<>> date_styles;
    // The std::less<> comparator in these maps and sets allows lookup by string_view, without
    // building a string for each cell's style.
    std::set<std::string, std::less<>> percent_styles;
    std::map<std::string, CellFormat, std::less<>> padded_styles;
    // Styles are read in a pass of their own, because the cells below look up their formats by
    // StyleID and the maps must be complete by then.
    for (auto part : root.children()) {
        if (!xml_is(part, "Styles")) continue;
        for (auto style : part.children()) {
            if (!xml_is(style, "Style")) continue;
            for (auto f : style.children()) {
                if (!xml_is(f, "NumberFormat")) continue;
                std::string code(xml_attr(f, "Format"));
                static const std::map<std::string, std::string> kNamed{
                    {"General Date", "yyyy/m/d h:mm"}, {"Short Date", "yyyy/m/d"},
                    {"Medium Date", "d-mmm-yy"},       {"Long Date", "yyyy\"年\"m\"月\"d\"日\""},
                    {"Short Time", "h:mm"},            {"Medium Time", "h:mm AM/PM"},
                    {"Long Time", "h:mm:ss"}};
                // Replaces a named format by its pattern, so is_date_format() and date_shown() get
                // a real code: "Short Date" becomes "yyyy/m/d". Other names and codes pass through
                // unchanged.
                if (auto named = kNamed.find(code); named != kNamed.end()) code = named->second;
                if (is_date_format(code)) date_styles[std::string(xml_attr(style, "ID"))] = code;
                if (code == "Percent" || is_percent_format(code))
                    percent_styles.insert(std::string(xml_attr(style, "ID")));
                // Kept for formats that pad with zeros, so that a number can be given as the
                // padded text a reader sees.
                if (CellFormat f = cell_format(code); f.zeros)
                    padded_styles[std::string(xml_attr(style, "ID"))] = f;
            }
        }
    }
    for (auto part : root.children()) {
        if (xml_is(part, "ExcelWorkbook"))
            for (auto e : part.children())
                if (xml_is(e, "ActiveSheet"))
                    book.active = static_cast<std::size_t>(std::max(0, e.text().as_int(0)));
        if (!xml_is(part, "Worksheet")) continue;
        SheetBuilder b;
        for (auto table : part.children()) {
            if (!xml_is(table, "Table")) continue;
            // Starts before the first row, so that the default position of "one after the last"
            // gives 0.
            long long r = -1;
            long long column = -1;
            for (auto col : table.children()) {
                if (!xml_is(col, "Column")) continue;
                // Index counts from 1 and may be absent. With column at -1 the fallback is 1,
                // which gives place 0; after column 4 an Index of 8 gives place 7. The lower bound
                // keeps an Index that points backwards from returning to columns already passed.
                column = std::clamp<long long>(xml_number(col, "Index", column + 2) - 1, column + 1, kMaxColumn);
                // Span counts the further columns after this one, hence the + 1 when hiding: Span
                // 2 at column 3 hides 3, 4 and 5, and column ends at 5.
                const long long span = std::clamp<long long>(xml_number(col, "Span", 0), 0, kMaxColumn);
                if (xml_attr(col, "Hidden") == "1" || xml_attr(col, "Hidden") == "true") b.hide_columns(column, span + 1);
                column += span;
            }
            for (auto row : table.children()) {
                if (!xml_is(row, "Row")) continue;
                // Same rule as for columns: an absent Index means the next row, and rows can't go
                // backwards.
                r = std::clamp<long long>(xml_number(row, "Index", r + 2) - 1, r + 1, kMaxRow);
                long long c = -1;
                // Set once the row has stored a value, so that only rows with content are hidden
                // below.
                bool any = false;
                for (auto cell : row.children()) {
                    if (!xml_is(cell, "Cell")) continue;
                    c = std::clamp<long long>(xml_number(cell, "Index", c + 2) - 1, c + 1, kMaxColumn);
                    Json value;
                    std::string shown;
                    bool percent = false;
                    for (auto data : cell.children()) {
                        if (!xml_is(data, "Data")) continue;
                        const std::string_view type = xml_attr(data, "Type");
                        std::string text;
                        // Gathers text at any depth, since formatted text is split among nested
                        // elements.
                        for (auto t : data.select_nodes(".//text()")) text += t.node().value();
                        if (type == "Number") {
                            if (auto d = read_number(text)) {
                                value = *d;
                                percent = percent_styles.count(xml_attr(cell, "StyleID")) > 0;
                                // A style with padding turns the number into text when
                                // zero_padded() gives a result; otherwise the number stays.
                                if (auto f = padded_styles.find(xml_attr(cell, "StyleID")); f != padded_styles.end())
                                    if (auto padded = zero_padded(*d, f->second)) value = std::move(*padded);
                            }
                        } else if (type == "DateTime") {
                            if (auto d = iso_date_serial(text, false)) {
                                value = *d;
                                auto style = date_styles.find(xml_attr(cell, "StyleID"));
                                // A date whose style has no known date format is shown as
                                // year/month/day.
                                shown = date_shown(*d, style == date_styles.end() ? "yyyy/m/d" : style->second, false);
                            }
                        } else if (type == "Boolean") {
                            value = text == "1" ? 1.0 : 0.0;
                        }
                        // Catches strings as well as numbers and dates that could not be read, so
                        // their text is kept and not lost.
                        if (value.is_null() && !text.empty()) {
                            check_cell_text(text, static_cast<std::size_t>(r), static_cast<std::size_t>(c));
                            value = text;
                        }
                    }
                    const long long across = xml_number(cell, "MergeAcross", 0);
                    const long long down = xml_number(cell, "MergeDown", 0);
                    if (!value.is_null()) {
                        b.put(r, c, std::move(value), shown, percent);
                        any = true;
                        if (across > 0 || down > 0)
                            b.merges.push_back({static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c),
                                                static_cast<std::uint32_t>(std::min(r + std::max(0LL, down), kMaxRow - 1)),
                                                static_cast<std::uint32_t>(std::min(c + std::max(0LL, across), kMaxColumn - 1))});
                    }
                    // Cells under the merge are absent from the file, so the column skips them. A
                    // cell at 1 with MergeAcross 2 covers 1 to 3, and the next one without an
                    // Index goes to 4.
                    c += std::max(0LL, across);
                }
                if (xml_attr(row, "Hidden") == "1" || xml_attr(row, "Hidden") == "true") {
                    if (any) b.hide(r);
                }
            }
        }
        book.sheets.push_back(b.finish(std::string(xml_attr(part, "Name"))));
    }
    if (book.sheets.empty()) throw TableError("工作簿中没有工作表");
    // An active sheet beyond the last one falls back to the first, so the index is valid for
    // callers.
    if (book.active >= book.sheets.size()) book.active = 0;
    return book;
}

}  // namespace sendrilo
