#include "documents/soil_table.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "core/file_write.h"
#include "core/number_text.h"
#include "documents/table_cells.h"
#include "documents/workbook_file.h"

namespace sendrilo {

namespace {

bool cell_empty(const Json& v) {
    return v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty());
}

bool cell_zero(const Json& v) {
    return v.is_number() && v.get<double>() == 0.0;
}

bool cell_filled(const Json& v) {
    return !cell_empty(v) && !cell_zero(v);
}

// A cell as a record value: numbers and texts that read as numbers become floating-point
// numbers, empty cells "", other texts stay.
Json convert_cell(const Json& v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        if (s.empty()) return "";
        if (auto d = read_number(s)) return *d;
        return v;
    }
    if (v.is_null()) return "";
    return v;
}

bool ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Whether a header names the key. Labs write pH as "PH" or "ph" too; those count when they
// stand alone, so that an English word holding "ph" is not taken for it.
bool header_names(std::string_view header, const std::string& key) {
    if (header.find(key) != std::string_view::npos) return true;
    if (key != "pH") return false;
    for (std::size_t i = 0; i + 1 < header.size(); ++i) {
        if ((header[i] | 0x20) != 'p' || (header[i + 1] | 0x20) != 'h') continue;
        bool before = i > 0 && ascii_letter(header[i - 1]);
        bool after = i + 2 < header.size() && ascii_letter(header[i + 2]);
        if (!before && !after) return true;
    }
    return false;
}

// Labs report total and available N, P and K side by side; the record holds the available
// content, so a total column (全氮, in g/kg) stands in only when the table has nothing else.
bool total_content_header(std::string_view header, const std::string& key) {
    return (key == "氮" || key == "磷" || key == "钾") &&
           header.find("全" + key) != std::string_view::npos;
}

// For each record key, the first header column that names it. A numeric header cell met on the
// way cannot be searched and fails the whole table.
std::vector<std::optional<std::size_t>> match_columns(const TableRow& header) {
    std::vector<std::optional<std::size_t>> out;
    for (const auto& key : soil_record_keys()) {
        std::optional<std::size_t> found, total;
        for (std::size_t j = 0; j < header.size(); ++j) {
            const Json& h = header[j];
            if (h.is_number()) {
                if (total) break;
                throw TableError("表头中有数字单元格（第 " + std::to_string(j + 1) +
                                 " 列），无法匹配“" + key + "”");
            }
            if (!h.is_string()) continue;
            const auto& text = h.get_ref<const std::string&>();
            if (!header_names(text, key)) continue;
            if (total_content_header(text, key)) {
                if (!total) total = j;
                continue;
            }
            found = j;
            break;
        }
        out.push_back(found ? found : total);
    }
    return out;
}

void require_some_column(const std::vector<std::optional<std::size_t>>& columns) {
    if (std::none_of(columns.begin(), columns.end(), [](const auto& c) { return c.has_value(); }))
        throw TableError("表头中没有可识别的列名（如 省、地块、氮、磷、钾、pH）");
}

// A record with every key "", copied for each row: cheaper than 26 inserts.
const Json& empty_record() {
    static const Json record = [] {
        Json r = Json::object();
        r.get_ref<Json::object_t&>().reserve(soil_record_keys().size());
        for (const auto& key : soil_record_keys()) r[key] = "";
        return r;
    }();
    return record;
}

// The k-th member's value of a record made from empty_record(), without a search by key.
Json& member(Json& record, std::size_t k) {
    return static_cast<Json::object_t::Container&>(record.get_ref<Json::object_t&>())[k].second;
}

}  // namespace

Json data_list_to_line_dict(const TableRows& rows) {
    if (rows.empty()) throw TableError("没有表头行");
    auto columns = match_columns(rows[0]);
    require_some_column(columns);
    const auto& keys = soil_record_keys();
    Json records = Json::array();
    for (std::size_t r = 1; r < rows.size(); ++r) {
        Json record = empty_record();
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (!columns[k]) continue;
            if (*columns[k] >= rows[r].size())
                throw TableError("第 " + std::to_string(r + 1) + " 行的列数不足");
            member(record, k) = convert_cell(rows[r][*columns[k]]);
        }
        records.push_back(std::move(record));
    }
    return records;
}

Json sheet_to_records(const Sheet& sheet) {
    std::size_t header_at = sheet.rows.size();
    for (std::size_t i = 0; i < sheet.rows.size(); ++i) {
        const auto& cells = sheet.rows[i].cells;
        if (cells.size() == sheet.width &&
            std::all_of(cells.begin(), cells.end(),
                        [](const auto& c) { return cell_filled(c.second); })) {
            header_at = i;
            break;
        }
    }
    if (header_at == sheet.rows.size()) throw TableError("找不到表头行（每个单元格都有内容的行）");

    const auto& hcells = sheet.rows[header_at].cells;
    TableRow header;
    header.reserve(hcells.size());
    for (const auto& c : hcells) header.push_back(convert_cell(c.second));
    auto columns = match_columns(header);
    require_some_column(columns);
    const auto& keys = soil_record_keys();

    Json records = Json::array();
    for (std::size_t i = header_at + 1; i < sheet.rows.size(); ++i) {
        const auto& cells = sheet.rows[i].cells;
        if (std::none_of(cells.begin(), cells.end(),
                         [](const auto& c) { return cell_filled(c.second); }))
            continue;
        Json record = empty_record();
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (!columns[k]) continue;
            auto col = static_cast<std::uint32_t>(*columns[k]);
            auto it = std::lower_bound(cells.begin(), cells.end(), col,
                                       [](const auto& c, std::uint32_t v) { return c.first < v; });
            if (it != cells.end() && it->first == col) member(record, k) = convert_cell(it->second);
        }
        records.push_back(std::move(record));
    }
    return records;
}

TableRows parse_csv(std::string_view text, const ImportProgress& progress) {
    // Excel and WPS on a Chinese Windows save CSV in GB18030 (GBK) unless told otherwise.
    std::string decoded;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
        if (!is_valid_utf8(text)) throw TableError("文件以 UTF-8 标记开头，但内容不是 UTF-8 编码");
    } else if (!is_valid_utf8(text)) {
        decoded = gb18030_to_utf8(text);
        text = decoded;
    }
    TableRows rows;
    TableRow row;
    std::string field;
    bool field_started = false;  // the current line has content (or a separator) so far
    enum { Start, Plain, Quoted, QuoteInQuoted } state = Start;
    std::size_t cells = 0;
    auto end_field = [&] {
        if (++cells > kMaxTableCells) throw TableError("表格过大（单元格超过五百万个）");
        // Empty cells stay null: a line of a million commas must not cost a million texts.
        if (field.empty())
            row.emplace_back();
        else if (auto d = read_number(field))
            row.push_back(*d);
        else
            row.push_back(field);
        field.clear();
    };
    auto end_row = [&] {
        if (field_started) end_field();
        rows.push_back(std::move(row));
        row = TableRow{};
        field_started = false;
        state = Start;
    };
    std::size_t n = text.size();
    std::size_t next_report = std::size_t{1} << 20;
    for (std::size_t i = 0; i < n; ++i) {
        if (progress && i >= next_report) {
            progress(static_cast<int>(80.0 * static_cast<double>(i) / static_cast<double>(n)));
            next_report = i + (std::size_t{1} << 20);
        }
        char c = text[i];
        switch (state) {
            case Start:
            case Plain:
                if (c == '"' && state == Start) {
                    state = Quoted;
                    field_started = true;
                } else if (c == ',') {
                    field_started = true;
                    end_field();
                    state = Start;
                } else if (c == '\n' || c == '\r') {
                    if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
                    end_row();
                } else {
                    field += c;
                    field_started = true;
                    state = Plain;
                }
                break;
            case Quoted:
                if (c == '"')
                    state = QuoteInQuoted;
                else
                    field += c;
                break;
            case QuoteInQuoted:
                if (c == '"') {
                    field += '"';
                    state = Quoted;
                } else if (c == ',') {
                    end_field();
                    state = Start;
                } else if (c == '\n' || c == '\r') {
                    if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
                    end_row();
                } else {
                    field += c;
                    state = Plain;
                }
                break;
        }
    }
    if (field_started || !row.empty()) end_row();
    return rows;
}

Json csv_text_to_records(std::string_view text, const ImportProgress& progress) {
    TableRows rows = parse_csv(text, progress);
    try {
        // A blank line or a bare title (one cell) above the table is not its header.
        std::size_t header_at = rows.size();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].size() >= 2 && std::all_of(rows[i].begin(), rows[i].end(), cell_filled)) {
                header_at = i;
                break;
            }
        }
        if (header_at == rows.size()) throw TableError("找不到表头行（每个单元格都有内容的行）");
        TableRows kept;
        for (std::size_t i = header_at; i < rows.size(); ++i) {
            if (std::none_of(rows[i].begin(), rows[i].end(), cell_filled)) continue;
            TableRow row = rows[i];
            for (auto& cell : row)
                if (!cell_filled(cell)) cell = nullptr;
            kept.push_back(std::move(row));
        }
        return data_list_to_line_dict(kept);
    } catch (const TableError& first) {
        // Fallback: the very first line is the header, every other line a record, as it stands.
        try {
            return data_list_to_line_dict(rows);
        } catch (const TableError&) {
            // The first attempt's reason says more than the fallback's.
            throw TableError(first.what());
        }
    }
}

Json read_json_text_records(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (!is_valid_utf8(text)) throw TableError("文件不是 UTF-8 编码");
    // Every value costs far more in memory than in the text; the parser stops at the limits.
    // Nothing deeper than a flat map belongs in a soil record; deeper nesting would strain the
    // recursive writers and comparisons later.
    constexpr std::size_t kMaxDepth = 33;  // the list, then records nested up to 32 deep
    std::string error;
    JsonLimitHit hit = JsonLimitHit::none;
    auto doc = json_parse_limited(text, kMaxJsonValues, kMaxDepth, &hit, &error);
    if (hit == JsonLimitHit::values) throw TableError("文件过大（值超过五百万个）");
    if (hit == JsonLimitHit::depth) throw TableError("文件中的记录嵌套过深");
    if (!doc) throw TableError("文件不是有效的 JSON 文本：" + error);
    if (!doc->is_array()) throw TableError("文件中没有记录列表（JSON 数组）");
    Json records = Json::array();
    for (auto& element : *doc)
        if (element.is_object()) records.push_back(std::move(element));
    return records;
}

std::string table_kind(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (ext == ".xlsx" || ext == ".xls" || ext == ".csv" || ext == ".txt") return ext;
    return {};
}

SoilTableRead read_soil_table(const std::filesystem::path& path, const ImportProgress& progress) {
    SoilTableRead out;
    // The file's own extension decides, in any case; a folder's name does not.
    const std::string kind = table_kind(path);
    try {
        if (kind == ".xlsx") {
            out.records = sheet_to_records(read_xlsx_sheet(path, progress));
        } else if (kind == ".xls") {
            out.records = sheet_to_records(read_xls_sheet(path));
        } else if (kind == ".csv") {
            out.records = csv_text_to_records(read_table_file(path), progress);
        } else if (kind == ".txt") {
            out.records = read_json_text_records(read_table_file(path));
        } else {
            out.reason = "不支持的文件类型“" + path.extension().string() +
                         "”：只能导入 .xlsx、.xls、.csv 或 .txt 文件";
        }
    } catch (const TableError& e) {
        out.records = Json::array();
        out.reason = e.what();
    } catch (const std::bad_alloc&) {
        out.records = Json::array();
        out.reason = "内存不足，文件无法读取";
    } catch (const std::exception& e) {
        out.records = Json::array();
        out.reason = std::string("文件无法读取：") + e.what();
    }
    if (out.reason.empty() && out.records.empty()) out.reason = "文件中没有数据记录";
    if (progress) progress(100);
    return out;
}

Json 获取数据(const std::filesystem::path& path, const ImportProgress& progress) {
    return read_soil_table(path, progress).records;
}

namespace {

std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

std::uint64_t value_hash(const Json& v) {
    switch (v.type()) {
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: {
            // 0 and 0.0 are the same value to the duplicate test, so hash the double.
            double d = v.get<double>();
            if (d == 0.0) d = 0.0;
            if (std::isnan(d)) return mix(1);
            return mix(std::bit_cast<std::uint64_t>(d));
        }
        case Json::value_t::string:
            return mix(std::hash<std::string_view>{}(v.get_ref<const std::string&>()) ^ 2);
        case Json::value_t::boolean:
            return mix(v.get<bool>() ? 3 : 4);
        case Json::value_t::array: {
            std::uint64_t h = mix(5);
            for (const auto& e : v) h = mix(h ^ value_hash(e));
            return h;
        }
        case Json::value_t::object: {
            // Key order does not make two records different: combine members commutatively.
            std::uint64_t h = mix(6 + v.size());
            for (auto it = v.begin(); it != v.end(); ++it)
                h += mix(std::hash<std::string_view>{}(it.key()) * 31 + value_hash(it.value()));
            return h;
        }
        default:
            return mix(7);
    }
}

}  // namespace

std::uint64_t soil_record_hash(const Json& record) {
    return value_hash(record);
}

bool soil_records_equal(const Json& a, const Json& b) {
    if (a.is_number() && b.is_number()) return a == b;
    if (a.type() != b.type()) return false;
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!soil_records_equal(a[i], b[i])) return false;
        return true;
    }
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        auto ia = a.begin();
        auto ib = b.begin();
        // Records of one origin share their key order; compare side by side while they do.
        for (; ia != a.end(); ++ia, ++ib) {
            if (ia.key() != ib.key()) break;
            if (!soil_records_equal(ia.value(), ib.value())) return false;
        }
        for (; ia != a.end(); ++ia) {
            auto found = b.find(ia.key());
            if (found == b.end() || !soil_records_equal(ia.value(), *found)) return false;
        }
        return true;
    }
    return a == b;
}

ImportCounts append_soil_records(AppState& state, Json records) {
    ImportCounts counts;
    if (!records.is_array() || records.empty()) return counts;
    const Json& document = state.bank.document();
    if (!document.is_object()) {
        counts.reason = "数据库结构损坏，无法导入";
        return counts;
    }
    static const Json none = Json::array();
    const Json* held = state.bank.records();
    if (!held && document.contains("土壤养分")) {
        counts.reason = "数据库中的“土壤养分”不是记录列表，无法导入";
        return counts;
    }
    const Json& soil = held ? *held : none;
    // Positions past the held records are those of `records` taken in this import.
    std::vector<std::size_t> fresh;
    auto record_at = [&](std::size_t i) -> const Json& {
        return i < soil.size() ? soil[i] : records[fresh[i - soil.size()]];
    };
    std::unordered_multimap<std::uint64_t, std::size_t> index;
    index.reserve(soil.size() + records.size());
    for (std::size_t i = 0; i < soil.size(); ++i) index.emplace(soil_record_hash(soil[i]), i);
    for (std::size_t r = 0; r < records.size(); ++r) {
        ++counts.read;
        std::uint64_t h = soil_record_hash(records[r]);
        auto [first, last] = index.equal_range(h);
        bool duplicate = false;
        for (auto it = first; it != last && !duplicate; ++it)
            duplicate = soil_records_equal(record_at(it->second), records[r]);
        if (duplicate) {
            ++counts.skipped;
            continue;
        }
        fresh.push_back(r);
        index.emplace(h, soil.size() + fresh.size() - 1);
    }
    counts.appended = fresh.size();
    if (fresh.empty()) return counts;
    Json* appended = state.bank.records_to_append();
    for (std::size_t r : fresh) appended->push_back(std::move(records[r]));
    return counts;
}

ImportCounts import_soil_table(AppState& state, const std::filesystem::path& path,
                               const ImportProgress& progress) {
    SoilTableRead read = read_soil_table(path, progress);
    if (read.records.empty()) {
        ImportCounts counts;
        counts.reason = read.reason;
        return counts;
    }
    return append_soil_records(state, std::move(read.records));
}

const std::vector<std::string>& export_columns() {
    static const std::vector<std::string> columns{
        "省", "市", "县", "乡", "村", "屯", "地块", "氮", "磷", "钾",     "钙", "镁",
        "硫", "硼", "钼", "铁", "锌", "铜", "锰",   "氯", "钴", "有机质", "pH", "硅"};
    return columns;
}

namespace {

constexpr std::size_t kLocationColumns = 7;

std::optional<double> soil_number(const Json& v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return read_number(v.get_ref<const std::string&>());
    return std::nullopt;
}

}  // namespace

std::vector<TableRow> 耕地参数表(const AppState& state) {
    const auto& columns = export_columns();
    std::vector<TableRow> table;
    TableRow head;
    for (const auto& c : columns) head.push_back(c);
    table.push_back(std::move(head));
    const Json* soil = state.bank.records();
    if (!soil) return table;
    table.reserve(soil->size() + 1);
    for (const auto& record : *soil) {
        TableRow row(columns.size(), Json(""));
        if (record.is_object()) {
            for (std::size_t c = 0; c < columns.size(); ++c) {
                auto it = record.find(columns[c]);
                if (it == record.end()) continue;
                if (c < kLocationColumns) {
                    row[c] = *it;
                } else if (auto d = soil_number(*it)) {
                    row[c] = *d;
                }
                // A text that does not read (such as "<0.1") is left out.
            }
        }
        table.push_back(std::move(row));
    }
    return table;
}

void store_soil_values_as_numbers(AppState& state) {
    const auto& columns = export_columns();
    state.bank.soil_values_as_numbers({columns.begin() + kLocationColumns, columns.end()});
}

SaveResult write_soil_workbook(const std::vector<TableRow>& table,
                               const std::filesystem::path& file, const ExportProgress& progress) {
    AtomicFile out(file);
    if (!out.ok()) return out.failure();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(out.temp_path().c_str(), &options);
    if (!workbook) return {false, "无法创建工作簿“" + file.string() + "”"};
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "耕地参数表");
    lxw_error first_error = LXW_NO_ERROR;
    bool cancelled = false;
    const std::size_t records = table.empty() ? 0 : table.size() - 1;
    for (std::size_t r = 0; r < table.size() && sheet && !cancelled; ++r) {
        if (progress && r > 0 && (r % 500 == 0 || r == records)) cancelled = !progress(r, records);
        for (std::size_t c = 0; c < table[r].size(); ++c) {
            const Json& v = table[r][c];
            lxw_error err = LXW_NO_ERROR;
            auto row = static_cast<lxw_row_t>(r);
            auto col = static_cast<lxw_col_t>(c);
            if (v.is_number()) {
                double d = v.get<double>();
                if (std::isfinite(d)) err = worksheet_write_number(sheet, row, col, d, nullptr);
            } else if (v.is_string()) {
                const auto& s = v.get_ref<const std::string&>();
                if (!s.empty())
                    err =
                        worksheet_write_string(sheet, row, col, workbook_text(s).c_str(), nullptr);
            } else if (v.is_boolean()) {
                err = worksheet_write_boolean(sheet, row, col, v.get<bool>(), nullptr);
            } else if (!v.is_null()) {
                err = worksheet_write_string(sheet, row, col, workbook_text(json_dump(v)).c_str(),
                                             nullptr);
            }
            if (err != LXW_NO_ERROR && first_error == LXW_NO_ERROR) first_error = err;
        }
    }
    if (cancelled) {
        workbook_close(workbook);  // the temporary file goes with `out`; the old workbook stays
        return {false, kExportCancelled};
    }
    if (!sheet) {
        workbook_close(workbook);
        return {false, "无法建立工作表，" + file.string() + " 未保存"};
    }
    return finish_workbook(workbook, first_error, out, file);
}

}  // namespace sendrilo
