/*
 * Turns a table file into soil records in two stages. plan_import reads the source, finds the
 * header row and maps columns to keys; the plan can then be changed by set_header_row,
 * reread_text_table or a caller before plan_records converts the rows. The mapping runs parallel
 * to the sheet's columns, so each change of header or separator has to rebuild it. JSON sources
 * carry finished records and skip the header and the mapping. Corrected mappings are kept in a
 * file of the data folder under a signature of the headers, and read_soil_table wraps both stages
 * for callers that want a reason instead of an exception.
 */
#include "commands/soil_table_import.h"

#include <algorithm>

#include "core/databank/app_state.h"
#include "core/databank/file_write.h"
#include "core/model/number_text.h"

namespace sendrilo {

namespace {

// Null, blank text and the number 0 count as empty. The text "0" counts as filled here;
// filled_cells decides about that case.
bool cell_filled(const Json& v) {
    if (v.is_null()) return false;
    if (v.is_string()) return !trim_blanks(v.get_ref<const std::string&>()).empty();
    return !(v.is_number() && v.get<double>() == 0.0);
}

// Cells holding a value; a text table's zero is no value.
std::size_t filled_cells(const std::vector<std::pair<std::uint32_t, Json>>& cells,
                         bool zero_is_empty) {
    return static_cast<std::size_t>(std::count_if(cells.begin(), cells.end(), [&](const auto& c) {
        if (!cell_filled(c.second)) return false;
        if (!zero_is_empty || !c.second.is_string()) return true;
        // With zero_is_empty a text that reads as zero is no value either, while a text that is no
        // number still counts as one.
        auto d = read_table_number(c.second.template get_ref<const std::string&>());
        return !d || *d != 0.0;
    }));
}

// How notes under a table begin: "注：", "备注", "说明", "*"; or a text with a colon in it.
bool note_text(std::string_view text) {
    text = trim_blanks(text);
    for (std::string_view mark : {"注", "备注", "说明", "附注", "*", "※"})
        if (text.starts_with(mark)) return true;
    // Looks for the full-width colon and the ASCII one.
    return text.find("：") != std::string_view::npos || text.find(':') != std::string_view::npos;
}

bool row_names_a_key(const SheetRow& row) {
    // Only text cells can name a key; a number in a heading row is passed over.
    return std::any_of(row.cells.begin(), row.cells.end(), [](const std::pair<std::uint32_t, Json>& c) {
        return c.second.is_string() && header_key(c.second.get_ref<const std::string&>());
    });
}

// The first row every cell of which holds a value (across the sheet's width for a workbook, a
// line of two cells or more without gaps for a text table) and that names a key; failing that,
// the first row that names a key.
std::size_t find_header_row(const TableSource& source) {
    const Sheet& sheet = source.sheet;
    for (std::size_t i = 0; i < sheet.rows.size(); ++i) {
        const auto& cells = sheet.rows[i].cells;
        // For text and HTML the last column must match the cell count: cells at columns 0, 1, 2
        // give 2 + 1 = 3 and pass, while 0, 1, 3 give 4 against 3 and fail. This needs the cells
        // in column order.
        bool full = source.format == TableFormat::text || source.format == TableFormat::html
                        ? cells.size() >= 2 && cells.back().first + 1 == cells.size()
                        : cells.size() == sheet.width;
        if (full &&
            std::all_of(cells.begin(), cells.end(), [](const auto& c) { return cell_filled(c.second); }) &&
            row_names_a_key(sheet.rows[i]))
            return i;
    }
    // Reached when no full row names a key, for instance when a heading cell was left blank.
    for (std::size_t i = 0; i < sheet.rows.size(); ++i)
        if (row_names_a_key(sheet.rows[i])) return i;
    // The row count stands for "no header"; plan_problem and plan_headers both test for it.
    return sheet.rows.size();
}

std::string joined(const std::vector<std::string>& items, const char* separator) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += separator;
        out += item;
    }
    return out;
}

// Builds the mapping in layers: the guess from the headers, then the corrections remembered for
// these headers, then the caller's overrides. The order matters, since each layer is applied to
// the result of the one before.
void map_columns(ImportPlan& plan, const ImportOptions& options) {
    const std::vector<std::string> headers = plan_headers(plan);
    plan.mapping = guess_columns(headers);
    plan.remembered = false;
    if (options.use_remembered && !options.data_folder.empty()) {
        auto kept = remembered_corrections(options.data_folder, headers);
        if (!kept.empty()) {
            apply_column_overrides(plan.mapping, kept);
            plan.remembered = true;
        }
    }
    auto unmatched = apply_column_overrides(plan.mapping, options.overrides);
    // An override that names no column is refused, since the caller asked for it by name.
    // Remembered corrections that match nothing are passed over.
    if (!unmatched.empty())
        throw TableError("表头中没有这些列：" + joined(unmatched, "、") + "（见 --map）");
}

// At most `bytes` bytes of a text, cut between characters.
std::string text_start(const std::string& text, std::size_t bytes) {
    // The loop below steps back while the byte at the cut is a UTF-8 continuation byte. Cutting
    // "省份" at 4 bytes moves back to 3 and keeps "省"; the "…" comes on top of the limit.
    if (text.size() <= bytes) return text;
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
    return text.substr(0, bytes) + "…";
}

}  // namespace

// Gives one entry for each column of the sheet, "" where the header row has no cell. Without a
// header row all entries are "", so the result still lines up with the columns.
std::vector<std::string> plan_headers(const ImportPlan& plan) {
    const Sheet& sheet = plan.source.sheet;
    std::vector<std::string> headers(sheet.width);
    if (plan.header_at < sheet.rows.size())
        for (const auto& [col, value] : sheet.rows[plan.header_at].cells)
            if (col < headers.size()) headers[col] = header_text(value);
    return headers;
}

// Returns "" for a plan that can be imported, otherwise the text for the user. The separator test
// comes before the search for mapped columns, so a badly split line gets the more useful message.
std::string plan_problem(const ImportPlan& plan) {
    if (plan.source.format == TableFormat::json) return "";
    // A line split at the wrong separator names many keys in one cell: never a table to import.
    for (const auto& column : plan.mapping)
        if (keys_named(column.header) >= 3)
            return "表头单元格“" + text_start(column.header, 60) +
                   "”里有多个列名：分隔符可能不对（逗号、分号还是制表符？）";
    if (plan.source.sheet.rows.empty()) return "文件中没有数据";
    // One recognised column is enough to go on; missing keys are only a warning in plan_warnings.
    if (plan.header_at >= plan.source.sheet.rows.size() ||
        std::none_of(plan.mapping.begin(), plan.mapping.end(),
                     [](const ColumnChoice& c) { return !c.key.empty(); }))
        return "表头中没有可识别的列名（如 省、地块、氮、磷、钾、pH）";
    return "";
}

// Throws TableError when the table cannot be used, so a plan that is returned has a header row and
// at least one mapped column, or is JSON.
ImportPlan plan_import(const std::filesystem::path& file, const ImportOptions& options,
                       const ImportProgress& progress) {
    ImportPlan plan;
    plan.file = file;
    plan.source = read_table_source(file, progress);
    if (plan.source.format == TableFormat::json) return plan;
    plan.header_at = find_header_row(plan.source);
    map_columns(plan, options);
    if (auto problem = plan_problem(plan); !problem.empty()) throw TableError(problem);
    return plan;
}

void set_header_row(ImportPlan& plan, std::size_t index) {
    // An index past the end becomes the row count, the mark for "no header", so plan_problem can
    // report it.
    plan.header_at = std::min(index, plan.source.sheet.rows.size());
    // The guess starts from the new headers alone; choices made under the former header are
    // dropped.
    plan.mapping = guess_columns(plan_headers(plan));
}

void reread_text_table(ImportPlan& plan, const TextReading& reading) {
    read_text_table(plan.source, reading);
    // Another separator or encoding can change the rows and their columns, so the former header
    // position and mapping no longer apply.
    plan.header_at = find_header_row(plan.source);
    plan.mapping = guess_columns(plan_headers(plan));
}

// Converts the rows under the header. Each record starts as a copy of one with all keys set to "",
// and the mapped cells fill their places. Rows without a usable value and notes are listed in
// ignored_rows, while fully blank rows are passed over without mention.
PlannedRecords plan_records(const ImportPlan& plan) {
    PlannedRecords out;
    if (plan.source.format == TableFormat::json) {
        out.records = plan.source.records;
        return out;
    }
    const Sheet& sheet = plan.source.sheet;
    const auto& keys = soil_record_keys();
    // Per column, the position of its key in a record, or -1.
    std::vector<int> slot(sheet.width, -1);
    std::size_t mapped = 0;
    for (std::size_t j = 0; j < plan.mapping.size() && j < slot.size(); ++j) {
        const std::string& key = plan.mapping[j].key;
        if (key.empty()) continue;
        // A mapped key has to be one of soil_record_keys(), since its place in that list becomes
        // the column's slot.
        slot[j] = static_cast<int>(std::find(keys.begin(), keys.end(), key) - keys.begin());
        ++mapped;
    }
    out.not_numbers.assign(sheet.width, 0);
    Json empty = Json::object();
    // Filled in the order of keys, so a slot number is also the member's position in the object.
    // The write through members below depends on that.
    for (const auto& key : keys) empty[key] = "";
    const bool zero_is_empty = plan.source.zero_is_empty;
    for (std::size_t i = plan.header_at + 1; i < sheet.rows.size(); ++i) {
        const auto& cells = sheet.rows[i].cells;
        if (filled_cells(cells, zero_is_empty) == 0) continue;
        Json record = empty;
        auto& members = static_cast<Json::object_t::Container&>(record.get_ref<Json::object_t&>());
        // A single filled cell is normal in a table with one mapped column, so a note is looked
        // for only when two or more are mapped.
        bool any = false;
        // A note under the table ("注：检测单位 …") is one text in a row of its own.
        const bool note = mapped >= 2 && filled_cells(cells, zero_is_empty) == 1 &&
                          std::any_of(cells.begin(), cells.end(), [](const auto& c) {
                              return c.second.is_string() &&
                                     note_text(c.second.template get_ref<const std::string&>());
                          });
        // Columns of this row whose soil value is not a number. They are counted only once the row
        // is accepted, so ignored rows do not add to the warnings.
        std::vector<std::size_t> texts;
        for (const auto& [col, cell] : cells) {
            if (col >= slot.size() || slot[col] < 0) continue;
            const std::string& key = keys[static_cast<std::size_t>(slot[col])];
            Json value = table_value(key, cell, zero_is_empty);
            bool has = !(value.is_string() && value.get_ref<const std::string&>().empty());
            // An empty result does not overwrite the member, so a value from an earlier column
            // with the same key survives.
            if (!has) continue;
            any = true;
            if (!is_location_key(key) && soil_cell_not_number(cell)) texts.push_back(col);
            // When two columns carry the same key, the later one with a value wins.
            members[static_cast<std::size_t>(slot[col])].second = std::move(value);
        }
        if (!any || note) {
            // Rows are reported counting from 1: a stored row 4 is listed as 5.
            out.ignored_rows.push_back(sheet.rows[i].row + 1);
            continue;
        }
        for (std::size_t col : texts) ++out.not_numbers[col];
        out.records.push_back(std::move(record));
    }
    return out;
}

// Describes each column by its key and unit, by its note, or as not imported. A column with
// neither header, key nor note gets no line, and a mapped one without a header is named by its
// number: j = 2 gives "第 3 列".
std::vector<std::string> mapping_lines(const ImportPlan& plan) {
    std::vector<std::string> lines;
    for (std::size_t j = 0; j < plan.mapping.size(); ++j) {
        const ColumnChoice& c = plan.mapping[j];
        std::string name = c.header.empty() ? "第 " + std::to_string(j + 1) + " 列" : c.header;
        if (!c.key.empty()) {
            std::string line = name + " → " + c.key;
            if (auto unit = key_unit(c.key); !unit.empty()) line += "（" + std::string(unit) + "）";
            lines.push_back(line);
        } else if (!c.note.empty()) {
            lines.push_back(name + "：" + c.note);
        } else if (!c.header.empty()) {
            lines.push_back(name + "：不导入");
        }
    }
    return lines;
}

std::vector<std::string> plan_warnings(const ImportPlan& plan, const PlannedRecords& planned) {
    std::vector<std::string> out;
    if (plan.source.format == TableFormat::json) return out;
    // A second column for the same value is recognised only by the words "已作为" in its note, so
    // rewording that note would silence this warning.
    for (const auto& c : plan.mapping)
        if (c.key.empty() && !c.note.empty() && c.note.find("已作为") != std::string::npos)
            out.push_back("两列同为一个值：" + c.header + "（" + c.note + "）");
    // Both lists are indexed by column, and the shorter one sets the end.
    for (std::size_t j = 0; j < planned.not_numbers.size() && j < plan.mapping.size(); ++j)
        if (planned.not_numbers[j] > 0)
            out.push_back("“" + plan.mapping[j].header + "”列有 " +
                          std::to_string(planned.not_numbers[j]) + " 个值不是数字，按文字保存");
    if (auto missing = missing_soil_keys(plan.mapping); !missing.empty())
        out.push_back("表中没有：" + joined(missing, "、"));
    return out;
}

namespace {

// Names at most five rows: 2, 3, 5, 7, 8, 9 becomes "2、3、5、7、8 等".
std::string rows_text(const std::vector<std::size_t>& rows) {
    std::string out;
    for (std::size_t k = 0; k < rows.size() && k < 5; ++k) {
        if (k) out += "、";
        out += std::to_string(rows[k]);
    }
    if (rows.size() > 5) out += " 等";
    return out;
}

}  // namespace

std::string import_report(const ImportPlan& plan, const PlannedRecords& planned,
                          const ImportCounts& counts) {
    std::string out =
        counts.appended == 0
            ? "没有追加任何记录（追加 0 条，跳过 " + std::to_string(counts.skipped) +
                  " 条）：文件中的记录都已在数据库中。\n"
            : "已导入 " + std::to_string(counts.appended) + " 条记录（跳过 " +
                  std::to_string(counts.skipped) + " 条）\n";
    if (!planned.ignored_rows.empty())
        out += "忽略 " + std::to_string(planned.ignored_rows.size()) + " 行（第 " +
               rows_text(planned.ignored_rows) + " 行）：不是记录（只有一段文字，如表下的注释，或没有可导入的值）\n";
    // JSON has no columns, so the mapping and its warnings are left out.
    if (plan.source.format == TableFormat::json) return out;
    out += std::string("列的对应") + (plan.remembered ? "（用了记住的对应）" : "") + "：\n";
    for (const auto& line : mapping_lines(plan)) out += "  " + line + "\n";
    for (const auto& line : plan_warnings(plan, planned)) out += "提醒：" + line + "\n";
    return out;
}

// Runs the same search as append_soil_records on a const state, so a preview can show the numbers
// without storing anything.
ImportCounts count_new_records(const AppState& state, const Json& records) {
    ImportCounts counts;
    fresh_soil_records(state, records, counts);
    return counts;
}

namespace {

// The headers in column order, trimmed and joined by tabs. Blanks around a header do not matter,
// but the same columns in another order count as a different table.
std::string header_signature(const std::vector<std::string>& headers) {
    std::vector<std::string> trimmed;
    for (const auto& h : headers) trimmed.emplace_back(trim_blanks(h));
    return joined(trimmed, "\t");
}

Json read_remembered(const std::filesystem::path& data_folder) {
    auto doc = json_parse_file(data_folder / kRememberedMappingFile);
    // A missing or unreadable file counts as nothing remembered, so an import never fails over it.
    if (!doc || !doc->is_object()) return Json::object();
    return *doc;
}

}  // namespace

std::vector<ColumnOverride> remembered_corrections(const std::filesystem::path& data_folder,
                                                   const std::vector<std::string>& headers) {
    std::vector<ColumnOverride> out;
    Json all = read_remembered(data_folder);
    auto it = all.find(header_signature(headers));
    if (it == all.end() || !it->is_object()) return out;
    for (auto m = it->begin(); m != it->end(); ++m) {
        if (!m.value().is_string()) continue;
        // Each stored pair goes through the reader for "header=key" texts, and an entry it does
        // not accept is left out.
        if (auto o = read_column_override(m.key() + "=" + m.value().get<std::string>()))
            out.push_back(*o);
    }
    return out;
}

// Reads the whole file, changes the entry of this header and writes everything back, so the
// corrections of other tables are kept.
SaveResult remember_mapping(const std::filesystem::path& data_folder, const ImportPlan& plan) {
    Json all = read_remembered(data_folder);
    const std::string signature = header_signature(plan_headers(plan));
    auto corrections = mapping_corrections(plan.mapping);
    // A mapping without corrections removes the older entry, otherwise the next import would bring
    // back a choice the user has undone. If there is none, it succeeds without writing.
    if (corrections.empty()) {
        if (!all.contains(signature)) return {true, ""};
        all.erase(signature);
    } else {
        Json kept = Json::object();
        for (const auto& [header, key] : corrections) kept[header] = key;
        all[signature] = kept;
    }
    return write_file_atomic(data_folder / kRememberedMappingFile, json_dump(all, true));
}

SoilTableRead read_soil_table(const std::filesystem::path& path, const ImportProgress& progress) {
    SoilTableRead out;
    try {
        out.records = plan_records(plan_import(path, {}, progress)).records;
    } catch (const TableError& e) {
        // The order of the handlers matters: bad_alloc is a std::exception and would get the
        // general text if that handler came first.
        out.reason = e.what();
    } catch (const std::bad_alloc&) {
        out.reason = "内存不足，文件无法读取";
    } catch (const std::exception& e) {
        out.reason = std::string("文件无法读取：") + e.what();
    }
    if (!out.reason.empty()) out.records = Json::array();
    // An empty result always carries a reason, which import_soil_table passes on.
    if (out.reason.empty() && out.records.empty()) out.reason = "文件中没有数据记录";
    return out;
}

// Drops the reason: an unreadable file and one without records both come back as an empty array.
Json 获取数据(const std::filesystem::path& path, const ImportProgress& progress) {
    return read_soil_table(path, progress).records;
}

ImportCounts import_soil_table(AppState& state, const std::filesystem::path& path,
                               const ImportProgress& progress) {
    SoilTableRead read = read_soil_table(path, progress);
    if (read.records.empty()) {
        ImportCounts counts;
        counts.reason = read.reason;
        return counts;
    }
    // The records are moved because read is not used again, which spares a second copy of a large
    // table.
    return append_soil_records(state, std::move(read.records));
}

}  // namespace sendrilo
