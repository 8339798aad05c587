/*
 * Turns a table of soil samples into records for the data bank in two stages. plan_import reads
 * the file, settles sheet, header and units row, and maps columns to record keys. The caller may
 * then adjust that ImportPlan, for example through set_header_row or set_level_fill. plan_records
 * walks the data rows under the plan and returns records with lists of skipped rows, dated cells
 * and questionable values, which import_report puts into words. The header has to be settled
 * before the mapping is guessed, and the mapping before units or records are worked out.
 */
#include "commands/soil_table_import.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <set>
#include <utility>

#include "core/databank/app_state.h"
#include "core/databank/file_write.h"
#include "core/model/local_time.h"
#include "core/model/number_text.h"
#include "core/model/soil_value_text.h"

namespace sendrilo {

namespace {

// A numeric 0 counts as empty here, while the text "0" counts as filled; filled_cells decides
// separately whether such a text zero is a value.
bool cell_filled(const Json& v) {
    if (v.is_null()) return false;
    if (v.is_string()) return !trim_blanks(v.get_ref<const std::string&>()).empty();
    return !(v.is_number() && v.get<double>() == 0.0);
}

// Cells holding a value; a text table's zero is no value.
std::size_t filled_cells(const std::vector<std::pair<std::uint32_t, Json>>& cells,
                         bool zero_is_empty) {
    // cell_filled has already turned away numeric zeros, so only texts need the second test. With
    // zero_is_empty a text "0" is dropped, while a text that is no number stays counted because
    // read_table_number gives nothing for it.
    return static_cast<std::size_t>(std::count_if(cells.begin(), cells.end(), [&](const auto& c) {
        if (!cell_filled(c.second)) return false;
        if (!zero_is_empty || !c.second.is_string()) return true;
        auto d = read_table_number(c.second.template get_ref<const std::string&>());
        return !d || *d != 0.0;
    }));
}

std::string today() {
    return local_time_text(std::time(nullptr), "%Y-%m-%d");
}

// How notes under a table begin: "注：", "备注", "说明", "*"; or a text with a colon in it.
bool note_text(std::string_view text) {
    text = trim_blanks(text);
    for (std::string_view mark : {"注", "备注", "说明", "附注", "*", "※"})
        if (text.starts_with(mark)) return true;
    // Either colon, full-width or ASCII, anywhere in the text is enough, which ordinary data could
    // also meet. The row loop therefore asks this only for a row with a single filled cell in a
    // table of two or more mapped columns.
    return text.find("：") != std::string_view::npos || text.find(':') != std::string_view::npos;
}

// Uses header_key alone, without the whole-word test of header_words, so a place name that
// contains a key can pass. first_header_row relies on it, but only as the fallback when
// best_header finds fewer than two header words.
bool row_names_a_key(const SheetRow& row) {
    return std::any_of(row.cells.begin(), row.cells.end(), [](const std::pair<std::uint32_t, Json>& c) {
        return c.second.is_string() && header_key(c.second.get_ref<const std::string&>());
    });
}

// The first row every cell of which holds a value (across the sheet's width for a workbook, a
// line of two cells or more without gaps for a text table) and that names a key; failing that,
// the first row that names a key.
std::size_t first_header_row(const TableSource& source) {
    const Sheet& sheet = source.sheet;
    for (std::size_t i = 0; i < sheet.rows.size(); ++i) {
        const auto& cells = sheet.rows[i].cells;
        // A text line has no gaps when its last column index plus one equals its cell count:
        // columns 0, 1, 2 give 2 + 1 == 3, while columns 0 and 2 give 3 against 2. This needs
        // cells in ascending column order. The size test comes first and also keeps back() away
        // from an empty row.
        bool full = source.format == TableFormat::text || source.format == TableFormat::html
                        ? cells.size() >= 2 && cells.back().first + 1 == cells.size()
                        : cells.size() == sheet.width;
        if (full &&
            std::all_of(cells.begin(), cells.end(), [](const auto& c) { return cell_filled(c.second); }) &&
            row_names_a_key(sheet.rows[i]))
            return i;
    }
    for (std::size_t i = 0; i < sheet.rows.size(); ++i)
        if (row_names_a_key(sheet.rows[i])) return i;
    // One past the last row stands for "no header": plan_headers then gives blank names and
    // plan_problem reports it.
    return sheet.rows.size();
}

// The texts of a row, one per column of the sheet.
std::vector<std::string> row_texts(const Sheet& sheet, std::size_t i) {
    // A row past the end gives blanks for the full width, so two_row_header can index both rows by
    // the same column. Cells beyond the width are dropped.
    std::vector<std::string> out(sheet.width);
    if (i < sheet.rows.size())
        for (const auto& [col, value] : sheet.rows[i].cells)
            if (col < out.size()) out[col] = std::string(trim_blanks(header_text(value)));
    return out;
}

// Numbers written as text count too. best_header uses this to keep the first data row from being
// read as the lower half of a header.
bool has_number_cell(const SheetRow& row) {
    return std::any_of(row.cells.begin(), row.cells.end(), [](const auto& c) {
        return c.second.is_number() ||
               (c.second.is_string() && read_table_number(c.second.template get_ref<const std::string&>()));
    });
}

// A row of units under the names: every text a unit, at least one a real one.
bool is_units_row(const SheetRow& row) {
    // Stays false for an all-blank row, so an empty line under the header is not taken for units.
    // A text that unit_named knows but gives an empty unit for is allowed in the row, yet does not
    // make it a units row by itself.
    bool any = false;
    for (const auto& [col, value] : row.cells) {
        if (!value.is_string()) return false;
        const auto& text = value.get_ref<const std::string&>();
        if (trim_blanks(text).empty()) continue;
        auto unit = unit_named(text);
        if (!unit) return false;
        any = any || !unit->empty();
    }
    return any;
}

// Two rows read as one header: the group over a name ("采样地点|乡镇"), a name merged down over
// both rows once.
std::vector<std::string> two_row_header(const Sheet& sheet, std::size_t i) {
    const auto upper = row_texts(sheet, i);
    const auto lower = row_texts(sheet, i + 1);
    std::vector<std::string> out(upper.size());
    // The upper name carries rightwards over blank upper cells, as a merged cell spans them:
    // "采样地点", "" over "乡镇", "村" gives "采样地点|乡镇" and "采样地点|村". A column blank in both rows ends the
    // group, so names further right do not inherit it.
    std::string group;
    for (std::size_t c = 0; c < upper.size(); ++c) {
        if (!upper[c].empty())
            group = upper[c];
        else if (lower[c].empty())
            group.clear();
        if (lower[c].empty() || lower[c] == upper[c] || group.empty())
            out[c] = lower[c].empty() ? upper[c] : lower[c];
        else
            out[c] = group + "|" + lower[c];
    }
    return out;
}

std::size_t header_words(const std::vector<std::string>& texts) {
    return static_cast<std::size_t>(std::count_if(texts.begin(), texts.end(), [](const std::string& t) {
        return !t.empty() && names_header_word(t);
    }));
}

constexpr std::size_t kHeaderSearchRows = 60;

// Soil values named down a column: a table with its samples across.
std::size_t soil_names_down(const Sheet& sheet) {
    // Holds the largest count of a single column, not the sum over the three, since a table with
    // its samples across lists its names in one column.
    std::size_t best = 0;
    for (std::uint32_t col = 0; col < 3 && col < sheet.width; ++col) {
        std::size_t n = 0;
        for (std::size_t i = 0; i < sheet.rows.size() && i < kHeaderSearchRows; ++i)
            for (const auto& [c, value] : sheet.rows[i].cells)
                if (c == col && value.is_string()) {
                    const auto& t = value.get_ref<const std::string&>();
                    auto k = header_key(t);
                    if (k && names_header_word(t) && !is_text_key(k->key) && k->key != "面积" &&
                        k->key != "经度" && k->key != "纬度")
                        ++n;
                }
        best = std::max(best, n);
    }
    return best;
}

// A score of 0 leaves the other two at their defaults, so the score has to be checked before they
// are used. The position indexes sheet.rows; the row number in the file is kept in each row
// itself.
struct HeaderGuess {
    std::size_t score = 0, at = 0, rows = 1;
};

// The header: among the first rows, the one (or two) whose cells name the most keys as whole
// header words; a place name that holds a key ("熊寨镇", "一组") is no header word.
HeaderGuess best_header(const Sheet& sheet) {
    std::size_t best = 0, best_at = 0, best_rows = 1;
    for (std::size_t i = 0; i < sheet.rows.size() && i < kHeaderSearchRows; ++i) {
        const std::size_t single = header_words(row_texts(sheet, i));
        // The two-row reading is tried only when the next row can belong to a header. A row with a
        // number is data, and a row of units is kept for units_at; joined to the names, either
        // would spoil them.
        std::size_t twice = 0;
        if (i + 1 < sheet.rows.size() && !has_number_cell(sheet.rows[i + 1]) &&
            !is_units_row(sheet.rows[i + 1]))
            twice = header_words(two_row_header(sheet, i));
        const std::size_t score = std::max(single, twice);
        // Strictly greater, so the topmost of equally good rows wins and a header repeated further
        // down does not replace it. Two rows are taken only when they name more keys than the
        // upper one alone: 3 against 5 gives two rows, 5 against 5 gives one.
        if (score > best) {
            best = score;
            best_at = i;
            best_rows = twice > single ? 2 : 1;
        }
    }
    return {best, best_at, best_rows};
}

void find_header(ImportPlan& plan) {
    const Sheet& sheet = plan.source.sheet;
    const HeaderGuess guess = best_header(sheet);
    // Samples run across when one column names at least four soil values and more than the best
    // row names keys. Five down against a row score of 1 throws; five down against 8 goes on as a
    // normal table.
    if (soil_names_down(sheet) >= 4 && soil_names_down(sheet) > guess.score)
        throw TableError("样品按列排列，请转置后再导入");
    plan.units_at.reset();
    // A single header word can turn up by chance in a title, so below two the looser
    // first_header_row decides.
    if (guess.score >= 2) {
        plan.header_at = guess.at;
        plan.header_rows = guess.rows;
    } else {
        plan.header_at = first_header_row(plan.source);
        plan.header_rows = 1;
    }
    // Units are looked for only directly under the header: with header_at 2 and two header rows,
    // row 4 is tested. plan_data_start later steps over it.
    const std::size_t next = plan.header_at + plan.header_rows;
    if (next < sheet.rows.size() && is_units_row(sheet.rows[next])) plan.units_at = next;
}

std::string joined(const std::vector<std::string>& items, const char* separator) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += separator;
        out += item;
    }
    return out;
}

// The guess for the plan's header; the columns the workbook hides fill nothing.
ColumnMapping guessed_mapping(const ImportPlan& plan) {
    const std::vector<std::string> headers = plan_headers(plan);
    std::vector<bool> hidden(headers.size(), false);
    for (std::size_t j = 0; j < headers.size(); ++j)
        hidden[j] = column_hidden(plan.source.sheet, static_cast<std::uint32_t>(j));
    return guess_columns(headers, hidden);
}

// Corrections are laid over the guess in order: first those remembered for these headers, then the
// options' overrides, so an explicit override wins. A remembered column without a match is
// ignored, while an unmatched override throws, because the user asked for a column the table does
// not have.
void map_columns(ImportPlan& plan, const ImportOptions& options) {
    const std::vector<std::string> headers = plan_headers(plan);
    plan.mapping = guessed_mapping(plan);
    plan.remembered = false;
    if (options.use_remembered && !options.data_folder.empty()) {
        auto kept = remembered_corrections(options.data_folder, headers);
        if (!kept.empty()) {
            apply_column_overrides(plan.mapping, kept);
            plan.remembered = true;
        }
    }
    auto unmatched = apply_column_overrides(plan.mapping, options.overrides);
    if (!unmatched.empty())
        throw TableError("表头中没有这些列：" + joined(unmatched, "、") + "（见 --map）");
}

// At most `bytes` bytes of a text, cut between characters.
std::string text_start(const std::string& text, std::size_t bytes) {
    // A UTF-8 continuation byte has the form 10xxxxxx, so the cut moves back until it stands on
    // the first byte of a character. With three-byte characters a limit of 61 becomes 60, which is
    // 20 whole characters. The ellipsis comes on top of the limit.
    if (text.size() <= bytes) return text;
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
    return text.substr(0, bytes) + "…";
}

}  // namespace

// Gives one entry per sheet column whichever way it is made, "" for an unnamed one; mapping, units
// and records all use that position as the column index. Names joined from two rows come trimmed,
// those from a single row as header_text gives them.
std::vector<std::string> plan_headers(const ImportPlan& plan) {
    const Sheet& sheet = plan.source.sheet;
    if (plan.header_rows == 2 && plan.header_at + 1 < sheet.rows.size())
        return two_row_header(sheet, plan.header_at);
    std::vector<std::string> headers(sheet.width);
    if (plan.header_at < sheet.rows.size())
        for (const auto& [col, value] : sheet.rows[plan.header_at].cells)
            if (col < headers.size()) headers[col] = header_text(value);
    return headers;
}

// With header_at 2, one header row and units_at 3, data starts at row 4. The result may lie past
// the last row, which the loops take as no data.
std::size_t plan_data_start(const ImportPlan& plan) {
    std::size_t start = plan.header_at + plan.header_rows;
    if (plan.units_at) start = std::max(start, *plan.units_at + 1);
    return start;
}

// A unit in the column's own name goes before the one in the units row. A conversion is worked out
// only for mapped number keys other than the coordinates. It depends on the key, so the result is
// stale once the mapping changes.
std::vector<ColumnUnit> plan_units(const ImportPlan& plan) {
    const std::vector<std::string> headers = plan_headers(plan);
    std::vector<std::string> row_units;
    if (plan.units_at) row_units = row_texts(plan.source.sheet, *plan.units_at);
    std::vector<ColumnUnit> out(headers.size());
    for (std::size_t j = 0; j < headers.size(); ++j) {
        out[j].written = header_unit(headers[j]);
        if (out[j].written.empty() && j < row_units.size()) out[j].written = row_units[j];
        const std::string key = j < plan.mapping.size() ? plan.mapping[j].key : "";
        if (!key.empty() && !is_text_key(key) && key != "经度" && key != "纬度")
            out[j].conversion = unit_conversion(key, out[j].written);
    }
    return out;
}

// Returns "" when the plan can be imported, otherwise the text to show. The separator test goes
// first, so a header with several names in one cell gets that more telling message even when rows
// or keys are lacking too.
std::string plan_problem(const ImportPlan& plan) {
    if (plan.source.format == TableFormat::json) return "";
    // A line split at the wrong separator names many keys in one cell: never a table to import.
    for (const auto& column : plan.mapping)
        if (keys_named(column.header) >= 3)
            return "表头单元格“" + text_start(column.header, 60) +
                   "”里有多个列名：分隔符可能不对（逗号、分号还是制表符？）";
    if (plan.source.sheet.rows.empty()) return "文件中没有数据";
    if (plan.header_at >= plan.source.sheet.rows.size() ||
        std::none_of(plan.mapping.begin(), plan.mapping.end(),
                     [](const ColumnChoice& c) { return !c.key.empty(); }))
        return "表头中没有可识别的列名（如 省、地块、氮、磷、钾、pH）";
    return "";
}

ImportPlan plan_import(const std::filesystem::path& file, const ImportOptions& options,
                       const ImportProgress& progress) {
    ImportPlan plan;
    plan.file = file;
    for (const auto& [level, text] : options.fills) set_level_fill(plan, level, text);
    plan.source = read_table_source(file, progress, [](std::string_view cell) {
        return header_key(cell).has_value();
    });
    // A JSON source carries finished records, so it needs no header, mapping or plan_problem
    // check; plan_records hands the records on as they are.
    if (plan.source.format == TableFormat::json) return plan;
    // A workbook's table may stand on another sheet than the one it opens on ("封面", "说明").
    if (plan.source.sheets.size() > 1) {
        std::size_t best = plan.source.sheet_at;
        // The sheet the workbook opens on sets the score to beat, and another needs a strictly
        // higher one. Scores 6, 6, 4 with the first open keep the first; an opening cover with 0
        // gives way to a table with 6.
        std::size_t best_score = best_header(plan.source.sheet).score;
        for (std::size_t k = 0; k < plan.source.sheets.size(); ++k) {
            if (k == plan.source.sheet_at) continue;
            const std::size_t score = best_header(plan.source.sheets[k]).score;
            if (score > best_score) {
                best = k;
                best_score = score;
            }
        }
        switch_sheet(plan.source, best);
    }
    find_header(plan);
    map_columns(plan, options);
    // Asked only after the overrides are applied, since they can give a key to a table whose names
    // were not recognised.
    if (auto problem = plan_problem(plan); !problem.empty()) throw TableError(problem);
    return plan;
}

// Starts over for the new sheet, so corrections made to the earlier mapping are gone. find_header
// throws TableError when the sheet has its samples across.
void select_sheet(ImportPlan& plan, std::size_t index) {
    switch_sheet(plan.source, index);
    find_header(plan);
    plan.mapping = guessed_mapping(plan);
}

void set_header_row(ImportPlan& plan, std::size_t index) {
    const Sheet& sheet = plan.source.sheet;
    // An index past the end becomes rows.size(), the mark for no header. A header chosen by hand
    // is one row, so units can only stand in the row right after it.
    plan.header_at = std::min(index, sheet.rows.size());
    plan.header_rows = 1;
    plan.units_at.reset();
    if (plan.header_at + 1 < sheet.rows.size() && is_units_row(sheet.rows[plan.header_at + 1]))
        plan.units_at = plan.header_at + 1;
    plan.mapping = guessed_mapping(plan);
}

// The reading replaces the rows, so the header position and mapping found in the old ones no
// longer apply and both are worked out again.
void reread_text_table(ImportPlan& plan, const TextReading& reading) {
    read_text_table(plan.source, reading);
    find_header(plan);
    plan.mapping = guessed_mapping(plan);
}

namespace {

std::string cell_string(const Json& cell) {
    return std::string(trim_blanks(header_text(cell)));
}

// `word` is a header word (blanks out, full-width signs in ASCII).
bool is_word(std::string_view word, std::initializer_list<const char*> words) {
    // The limit counts bytes, so at most 13 three-byte characters pass; longer sentences are
    // turned away before the loop.
    if (word.size() > 40) return false;
    std::string name;
    // Text in brackets is left out, with nesting counted, and colons at the end go: "平均值(n=12):"
    // becomes "平均值". What remains has to equal a listed word, so a name that merely contains 平均
    // does not match.
    int depth = 0;
    for (char c : word) {
        if (c == '(' || c == '[') ++depth;
        else if ((c == ')' || c == ']') && depth > 0) --depth;
        else if (depth == 0) name += c;
    }
    while (!name.empty() && name.back() == ':') name.pop_back();  // "：" is ':' in a header word
    for (const char* w : words)
        if (name == w) return true;
    return false;
}

bool statistics_text(std::string_view text) {
    return is_word(text, {"平均值", "平均", "均值", "平均数", "算术平均值", "几何平均值", "最大值",
                          "最大", "最小值", "最小", "合计", "总计", "小计", "标准差", "标准偏差",
                          "变异系数", "中位数", "中值", "样本数", "样品数", "极差", "众数",
                          "Mean", "MEAN", "Max", "MAX", "Min", "MIN", "SD", "CV", "Average"});
}

// Needs 页, then 第 or 共, and an ASCII digit, as in "第1页共3页"; a name with only 页 in it stays data.
bool page_text(std::string_view word) {
    auto page = word.find("页");
    if (page == std::string::npos) return false;
    return (word.find("第") != std::string::npos || word.find("共") != std::string::npos) &&
           std::any_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// How the labels of a lab system's lines above and below a table begin.
bool metadata_text(std::string_view word) {
    // Only the beginning is compared, so the label's value may follow in the same cell. Data can
    // begin this way too, which is why the row loop also looks at soil cells and the number of
    // filled cells before it skips the row.
    for (std::string_view label :
         {"委托单位", "送检单位", "检测单位", "检测机构", "检验单位", "检测日期", "检验日期", "采样日期",
          "送样日期", "报告日期", "审核", "批准", "检测人", "检验人", "检验员", "校核", "编制", "制表",
          "报告编号", "分析人", "签字", "负责人", "签发", "复核", "主检", "检测依据", "检测方法",
          "样品状态", "打印日期", "单位名称", "填表人", "填报单位"})
        if (word.starts_with(label)) return true;
    return false;
}

// Degrees from "114.3876", "114°23′15.6″", "114度23分15.6秒" or "E114°23'15.6\"".
std::optional<double> read_degrees(const Json& cell) {
    if (cell.is_number()) return cell.get<double>();
    if (!cell.is_string()) return std::nullopt;
    std::string word = header_word(cell.get_ref<const std::string&>());
    if (auto d = read_table_number(word)) return d;
    std::vector<double> parts;
    std::string number;
    // Runs one step past the end with a blank, so that a number at the very end is taken as well.
    // Other characters only separate: "114°23′15.6″" gives 114, 23 and 15.6, hence 114 + 23/60 +
    // 15.6/3600, about 114.3877.
    for (std::size_t i = 0; i <= word.size(); ++i) {
        char c = i < word.size() ? word[i] : ' ';
        if ((c >= '0' && c <= '9') || c == '.') {
            number += c;
            continue;
        }
        if (!number.empty()) {
            auto d = read_table_number(number);
            if (!d) return std::nullopt;
            parts.push_back(*d);
            number.clear();
        }
    }
    // No number at all, or more than three, is no angle; the row loop then lists the cell as
    // questionable.
    if (parts.empty() || parts.size() > 3) return std::nullopt;
    double deg = parts[0];
    if (parts.size() > 1) deg += parts[1] / 60;
    if (parts.size() > 2) deg += parts[2] / 3600;
    return deg;
}

// A whole place split at the endings of its levels.
struct PlaceLevel {
    // Has to be a record key as well, because plan_records_from looks up the slot of a split part
    // by it.
    const char* key;
    std::vector<std::string_view> endings;
};
// Runs from the largest level to the smallest. split_place goes through it once and treats the
// entries after a level as the smaller ones, so the order has to be kept. Within a level the order
// of endings is free, as the nearest and then the longest wins.
const std::vector<PlaceLevel>& place_levels() {
    static const std::vector<PlaceLevel> levels{
        {"省", {"自治区", "省", "特别行政区"}},
        {"市", {"地区", "自治州", "市", "州", "盟"}},
        {"县", {"自治县", "县级市", "县", "区", "旗", "市"}},
        {"乡", {"街道办事处", "街道", "乡", "镇", "苏木"}},
        {"村", {"社区", "村委会", "嘎查", "村"}},
        {"屯", {"自然村", "村民小组", "组", "屯", "队"}},
    };
    return levels;
}

}  // namespace

namespace {

// A text as a spreadsheet writes a date it made of a typed number: "3月1日", "2026年3月1日",
// "1-Mar", "Mar-26", "2026/3/1", "2026-03-01".
bool date_like(std::string_view t) {
    // Takes a run of digits off the front of t when its whole length lies between low and high:
    // "2026" fails for 1 to 2 instead of yielding "20".
    auto digits = [&](std::size_t low, std::size_t high) {
        std::size_t n = 0;
        while (n < t.size() && t[n] >= '0' && t[n] <= '9') ++n;
        if (n < low || n > high) return false;
        t.remove_prefix(n);
        return true;
    };
    auto word = [&](std::string_view w) {
        if (!t.starts_with(w)) return false;
        t.remove_prefix(w.size());
        return true;
    };
    auto month_name = [&] {
        static const char* const kNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        for (const char* m : kNames)
            if (word(m)) return true;
        return false;
    };
    // A pattern that fails may already have shortened t, so each attempt starts again from this
    // copy. A plain plot number such as "3-1" fits none of them: the short forms need a month name
    // and the year forms four digits.
    const std::string_view whole = t;
    // 3月1日, 2026年3月1日
    if (t = whole; (digits(4, 4) ? word("年") : (t = whole, true)) && digits(1, 2) && word("月") &&
                   digits(1, 2) && word("日") && t.empty())
        return true;
    // 1-Mar, Mar-26
    if (t = whole; digits(1, 2) && word("-") && month_name() && t.empty()) return true;
    if (t = whole; month_name() && word("-") && digits(2, 2) && t.empty()) return true;
    // 2026/3/1, 2026-03-01
    for (std::string_view sep : {"/", "-"})
        if (t = whole; digits(4, 4) && word(sep) && digits(1, 2) && word(sep) && digits(1, 2) && t.empty())
            return true;
    return false;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> split_place(std::string_view place) {
    std::vector<std::pair<std::string, std::string>> out;
    std::string text = header_word(place);
    std::size_t pos = 0;
    // These four cities are province and prefecture at once, so the name fills both levels and the
    // search goes on behind it: "北京市朝阳区" gives 北京市 for 省 and for 市, then 朝阳区 for 县.
    for (std::string_view city : {"北京市", "天津市", "上海市", "重庆市"})
        if (std::string_view(text).starts_with(city)) {
            out.emplace_back("省", std::string(city));
            out.emplace_back("市", std::string(city));
            pos = city.size();
        }
    for (const auto& level : place_levels()) {
        if (pos >= text.size()) break;
        if (std::any_of(out.begin(), out.end(), [&](const auto& p) { return p.first == level.key; }))
            continue;
        // The nearest ending at least one character on.
        std::size_t best = std::string::npos, best_len = 0;
        for (auto e : level.endings) {
            std::size_t at = text.find(e, pos + 3);
            // Three bytes are one Chinese character in UTF-8, so an ending is never the whole
            // name. At the same position the longer one wins: 街道办事处 goes before 街道, or its tail
            // would be left to the next level.
            if (at != std::string::npos && (at < best || (at == best && e.size() > best_len))) {
                best = at;
                best_len = e.size();
            }
        }
        if (best == std::string::npos) continue;
        // An ending of a later level first means this level is not there ("熊寨镇" has no 县).
        bool later_first = false;
        bool after = false;
        for (const auto& other : place_levels()) {
            if (&other == &level) {
                after = true;
                continue;
            }
            if (!after) continue;
            for (auto e : other.endings) {
                std::size_t at = text.find(e, pos + 3);
                // In "熊寨镇小区村" the nearest ending for 县 is 区, which stops at byte 15, but 镇 stops
                // at byte 9. So 县 is passed over, 乡 becomes 熊寨镇 and 村 becomes 小区村.
                if (at != std::string::npos && at + e.size() < best + best_len &&
                    !(std::string_view(level.key) == "县" && e == "市"))
                    later_first = true;
            }
        }
        if (later_first) continue;
        // "州" ends a prefecture (甘孜州) but is also inside a city's name (郑州市, 杭州市).
        if (std::string_view(level.key) == "市" && std::string_view(text).substr(best, best_len) == "州" &&
            std::string_view(text).substr(best + best_len).starts_with("市"))
            best_len += std::string_view("市").size();
        out.emplace_back(level.key, text.substr(pos, best + best_len - pos));
        pos = best + best_len;
    }
    // What no ending closes goes out with an empty level, so the text is not lost; the row loop
    // passes such a part over.
    if (pos < text.size()) out.emplace_back("", text.substr(pos));
    return out;
}

std::string questionable_line(const QuestionableValue& q) {
    return "第 " + std::to_string(q.row) + " 行 " + q.column + "“" + q.text + "”：" + q.why;
}

namespace {

std::vector<std::string> listed_lines(const std::vector<QuestionableValue>& all, const char* what) {
    std::vector<std::string> out;
    // Long lists are cut at kListedQuestionable lines, and one more line then gives the number
    // left out.
    for (std::size_t k = 0; k < all.size() && k < kListedQuestionable; ++k)
        out.push_back(questionable_line(all[k]));
    if (all.size() > kListedQuestionable)
        out.push_back("……另有 " + std::to_string(all.size() - kListedQuestionable) + " 个" + what);
    return out;
}

}  // namespace

std::vector<std::string> questionable_lines(const PlannedRecords& planned) {
    return listed_lines(planned.questionable, "有疑问的值");
}

std::vector<std::string> dated_lines(const PlannedRecords& planned) {
    return listed_lines(planned.dated, "存成日期的编号或名称");
}

namespace {

// `release`: the plan itself, whose table rows are let go of as they are read.
PlannedRecords plan_records_from(const ImportPlan& plan, ImportPlan* release) {
    // Works in three steps: gives mapped columns a slot in the record, learns number style and
    // header words from the whole table, then walks the rows. A row that is not blank either
    // becomes one record or is skipped with a kind. `release` is null when the plan has to stay
    // usable.
    PlannedRecords out;
    if (plan.source.format == TableFormat::json) {
        if (release)
            out.records = std::move(release->source.records);
        else
            out.records = plan.source.records;
        return out;
    }
    const Sheet& sheet = plan.source.sheet;
    const std::vector<std::string> headers = plan_headers(plan);
    const std::vector<ColumnUnit> units = plan_units(plan);
    // The keys of a record: the 26, then the extra keys some column fills.
    std::vector<std::string> keys = soil_record_keys();
    for (const auto& extra : extra_record_keys())
        if (std::any_of(plan.mapping.begin(), plan.mapping.end(),
                        [&](const ColumnChoice& c) { return c.key == extra; }))
            keys.push_back(extra);
    // Per column, the position of its key in a record, or -1; the sample and place columns.
    std::vector<int> slot(sheet.width, -1);
    std::optional<std::size_t> sample_col, place_col;
    std::size_t mapped = 0;
    bool plot_column = false;
    for (std::size_t j = 0; j < plan.mapping.size() && j < slot.size(); ++j) {
        const std::string& key = plan.mapping[j].key;
        if (key.empty()) continue;
        // Sample, whole-place and unconvertible columns count too, although they get no slot. The
        // tests for two or more mapped columns ask how much of a table this is, not what gets
        // stored.
        ++mapped;
        if (key == kSampleKey) {
            sample_col = j;
            continue;
        }
        if (key == kWholePlaceKey) {
            place_col = j;
            continue;
        }
        // A column whose unit cannot be converted gets no slot, so its cells are left out rather
        // than stored in the wrong unit; mapping_lines tells the user.
        if (!is_text_key(key) && !units[j].conversion.convertible) continue;
        slot[j] = static_cast<int>(std::find(keys.begin(), keys.end(), key) - keys.begin());
        if (key == "地块") plot_column = true;
    }
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const std::string& key = keys[k];
        // A key is given when a column fills it, when a whole-place column may yield it, or when a
        // fill is set for it. 地块 is always given, because it can also come from the sample number
        // or the household.
        const bool given =
            key == "地块" || std::find(slot.begin(), slot.end(), static_cast<int>(k)) != slot.end() ||
            (place_col && is_location_key(key)) || !level_fill(plan, key).empty();
        if (given) out.keys.push_back(key);
    }
    const int holder_slot = [&] {
        auto it = std::find(keys.begin(), keys.end(), "户主");
        return it == keys.end() ? -1 : static_cast<int>(it - keys.begin());
    }();
    const int plot_slot = static_cast<int>(std::find(keys.begin(), keys.end(), "地块") - keys.begin());
    // A table whose numbers use decimal commas ("42,6") reads its commas so.
    std::vector<std::string_view> soil_texts;
    const std::size_t start = plan_data_start(plan);
    for (std::size_t i = start; i < sheet.rows.size(); ++i)
        for (const auto& [col, cell] : sheet.rows[i].cells)
            if (col < slot.size() && slot[col] >= 0 && cell.is_string() &&
                !is_text_key(keys[static_cast<std::size_t>(slot[col])]))
                soil_texts.push_back(cell.get_ref<const std::string&>());
    const bool decimal_comma = uses_decimal_comma(soil_texts);
    // The views point into the sheet's cells, whose strings the row loop may release, so they are
    // dropped once the answer is known.
    soil_texts.clear();

    // The two header rows are kept apart here, not joined as in plan_headers, because a header
    // repeated further down arrives as separate rows.
    std::vector<std::string> upper_words(sheet.width);
    {
        const auto texts = row_texts(sheet, plan.header_at);
        for (std::size_t j = 0; j < texts.size(); ++j) upper_words[j] = header_word(texts[j]);
    }
    const std::vector<std::string> lower_words = [&] {
        std::vector<std::string> w(sheet.width);
        if (plan.header_rows == 2) {
            const auto texts = row_texts(sheet, plan.header_at + 1);
            for (std::size_t j = 0; j < texts.size(); ++j) w[j] = header_word(texts[j]);
        }
        return w;
    }();

    // Records a row twice over: in ignored_rows in sheet order, and in `skipped` under its kind,
    // with kinds in the order they first occur. Each call is followed by continue, so a row is
    // listed under one kind.
    auto skip = [&](const char* kind, std::size_t row) {
        out.ignored_rows.push_back(row);
        auto it = std::find_if(out.skipped.begin(), out.skipped.end(),
                               [&](const auto& k) { return k.first == kind; });
        if (it == out.skipped.end()) {
            out.skipped.emplace_back(kind, std::vector<std::size_t>{});
            it = out.skipped.end() - 1;
        }
        it->second.push_back(row);
    };

    // Per column: whether it holds a soil value, and which.
    std::vector<bool> soil_column(sheet.width, false);
    std::vector<const SoilValueInfo*> column_info(sheet.width, nullptr);
    for (std::size_t j = 0; j < slot.size(); ++j) {
        if (slot[j] < 0) continue;
        const std::string& key = keys[static_cast<std::size_t>(slot[j])];
        // The keys turned away here are those with a branch of their own in the cell loop, whose
        // last branch relies on column_info being set. A new special key has to be added in both
        // places.
        if (is_text_key(key) || key == "经度" || key == "纬度" || key == "面积") continue;
        soil_column[j] = true;
        column_info[j] = &soil_key_info(key);
    }
    out.not_numbers.assign(sheet.width, 0);
    // Each record starts as a copy of this, so it holds all keys in order with "" for no value.
    // The source key goes last, which keeps slot numbers equal to positions in `keys`.
    Json empty = Json::object();
    for (const auto& key : keys) empty[key] = "";
    // Held in place from the start: a member added to a copy would double its storage.
    empty[kSourceKey] = "";
    const bool zero_is_empty = plan.source.zero_is_empty;
    const std::string file_name = plan.file.filename().string();
    const std::string sheet_name =
        plan.source.sheet.name.empty() ? "" : " 工作表“" + plan.source.sheet.name + "”";
    std::size_t plots_from_sample = 0, plots_from_holder = 0, without_plot = 0;
    std::map<std::string, std::size_t> place_missing;
    for (std::size_t i = start; i < sheet.rows.size(); ++i) {
        // Frees the row before this one, which is fully read, so the table shrinks while the
        // records grow. Only its cells go; the number of rows stays, so the index and loop bound
        // hold. The last row is left to release_table_rows.
        if (release && i > start) std::exchange(release->source.sheet.rows[i - 1].cells, {});
        const auto& cells = sheet.rows[i].cells;
        const std::size_t sheet_row = sheet.rows[i].row + 1;
        const std::size_t filled = filled_cells(cells, zero_is_empty);
        // Blank rows are passed over without being listed as ignored.
        if (filled == 0) continue;
        if (sheet.rows[i].hidden) {
            skip("隐藏行", sheet_row);
            continue;
        }
        // What the row's texts say it is.
        std::size_t same_as_header = 0;
        bool statistics = false, page = false, metadata = false;
        // Is 1 while all filled cells seen are equal and 2 once one differs; it counts no further.
        // A title spread over merged cells stays at 1.
        std::size_t distinct = 0;
        const Json* first_value = nullptr;
        bool soil_cell = false;
        for (const auto& [col, cell] : cells) {
            if (!cell_filled(cell)) continue;
            if (!first_value) {
                first_value = &cell;
                distinct = 1;
            } else if (distinct == 1 && cell != *first_value) {
                distinct = 2;
            }
            if (col < soil_column.size() && soil_column[col]) soil_cell = true;
            if (!cell.is_string()) continue;
            // Numbers in text form are data; only words can make a row something else.
            const auto& text = cell.get_ref<const std::string&>();
            if (soil_cell && read_table_number(text)) continue;
            const std::string word = header_word(text);
            if (col < upper_words.size() && !word.empty() &&
                (word == upper_words[col] || word == lower_words[col]))
                ++same_as_header;
            statistics = statistics || statistics_text(word);
            page = page || page_text(word);
            metadata = metadata || metadata_text(word);
        }
        // With just one mapped column a lone text containing a colon may well be data, hence the
        // test for two or more.
        const bool note = mapped >= 2 && filled == 1 &&
                          std::any_of(cells.begin(), cells.end(), [](const auto& c) {
                              return c.second.is_string() &&
                                     note_text(c.second.template get_ref<const std::string&>());
                          });
        // The kinds are tried in order and the first that fits decides. A repeated header needs
        // two cells, and half of the filled ones, equal to the name of their own column: 2 of 4 is
        // enough, 2 of 5 is not. A single match could be a plot named like its column.
        if (same_as_header >= 2 && same_as_header * 2 >= filled) {
            skip("重复表头", sheet_row);
            continue;
        }
        if (statistics) {
            skip("统计行", sheet_row);
            continue;
        }
        if (page) {
            skip("页码行", sheet_row);
            continue;
        }
        // A row with a soil cell and four or more filled cells stays a record even when one text
        // begins like a label.
        if (note || (metadata && (!soil_cell || filled <= 3))) {
            skip("说明或签字行", sheet_row);
            continue;
        }
        // A title merged across the row, or a text alone in a column that fills no key.
        const bool lone_unmapped = filled == 1 && std::all_of(cells.begin(), cells.end(), [&](const auto& c) {
            return !cell_filled(c.second) || c.first >= plan.mapping.size() || plan.mapping[c.first].key.empty();
        });
        // A row with a cell in the 户主 column is exempt: the same name under 地块 and 户主 makes all
        // filled cells equal, yet it is a household and not a title.
        if (mapped >= 2 && distinct == 1 && !soil_cell && (filled >= 2 || lone_unmapped) &&
            !(holder_slot >= 0 && std::any_of(cells.begin(), cells.end(), [&](const auto& c) {
                  return c.first < slot.size() && slot[c.first] == holder_slot;
              }))) {
            skip("标题或分块行", sheet_row);
            continue;
        }
        Json record = empty;
        // Gives access by slot instead of a key search per cell. The reference holds only while no
        // key is added to the record; below, existing keys are assigned and nothing more.
        auto& members = static_cast<Json::object_t::Container&>(record.get_ref<Json::object_t&>());
        bool any = false;
        std::vector<std::size_t> texts;
        std::string sample;
        for (const auto& [col, cell] : cells) {
            // A number the sheet shows as a date: a plot or sample number ("3-1") the
            // spreadsheet took for a date keeps the text shown, and is listed to be checked.
            const std::string* date = cell.is_number() ? shown_date(sheet.rows[i], col) : nullptr;
            if (date && col < plan.mapping.size() && !plan.mapping[col].key.empty()) {
                const std::string& key = plan.mapping[col].key;
                if (is_text_key(key)) {
                    out.dated.push_back({sheet_row, headers[col], *date,
                                         "表格把它存成了日期（序列号 " + header_text(cell) +
                                             "），按表中显示的文字导入，请核对原始记录"});
                    if (sample_col && col == *sample_col) sample = *date;
                    if (col < slot.size() && slot[col] >= 0) {
                        members[static_cast<std::size_t>(slot[col])].second = *date;
                        any = true;
                    }
                } else if (col < slot.size() && slot[col] >= 0) {
                    // The serial number behind the date is not taken as a measurement: the field
                    // stays blank, the cell is listed, and the row still counts as a record.
                    out.questionable.push_back({sheet_row, headers[col], *date, "表格把它存成了日期，不是数值"});
                    any = true;
                }
                continue;
            }
            // A plot or sample number a spreadsheet had already turned into a date's text
            // ("3月1日" in a CSV it wrote): kept as written, listed to be checked.
            if (((sample_col && col == *sample_col) ||
                 (col < slot.size() && slot[col] == plot_slot)) &&
                cell.is_string() && date_like(cell_string(cell)))
                out.dated.push_back({sheet_row, headers[col], cell_string(cell),
                                     "像是表格把编号改成了日期，按表中的文字导入，请核对原始记录"});
            if (sample_col && col == *sample_col) sample = cell_string(cell);
            if (place_col && col == *place_col && cell.is_string()) {
                const std::string place = cell_string(cell);
                std::set<std::string> found;
                // A level's own column wins whichever side it stands on. To the left it has
                // already filled the member, so the part is not used; to the right its value
                // overwrites the part later on.
                for (const auto& [level, part] : split_place(place)) {
                    if (level.empty()) continue;
                    found.insert(level);
                    // Used as an index without a check, so each level that split_place can return
                    // has to be among the keys.
                    const auto k = static_cast<std::size_t>(
                        std::find(keys.begin(), keys.end(), level) - keys.begin());
                    // A level's own column comes first.
                    if (members[k].second == "") members[k].second = part;
                }
                // Counts, for each level, the places that lack it, for the notes after the loop. A
                // cell with blank text lacks them all.
                for (const auto& level : location_levels())
                    if (level != "地块" && !found.count(level)) ++place_missing[level];
                any = any || !place.empty();
            }
            // Sample, whole-place, unmapped and unconvertible columns end here; the first two have
            // done their part above.
            if (col >= slot.size() || slot[col] < 0) continue;
            const std::string& key = keys[static_cast<std::size_t>(slot[col])];
            Json value;
            if (is_text_key(key)) {
                // All text keys are read by the rule for 地块, whatever their own key.
                value = table_value("地块", cell, false);
            } else if (key == "经度" || key == "纬度") {
                auto d = read_degrees(cell);
                const bool lon = key == "经度";
                const double low = lon ? 73 : 3, high = lon ? 136 : 54;
                // Emptiness is tested before the range, so a numeric 0 becomes a blank instead of
                // a questionable value. Both limits belong to the range: 30.5 under 经度 is below 73
                // and is listed, as happens when the two columns are swapped.
                if (!cell_filled(cell)) {
                    value = "";
                } else if (!d || *d < low || *d > high) {
                    out.questionable.push_back({sheet_row, headers[col], cell_string(cell),
                                                d ? std::string("不在中国的") + key + "范围 " +
                                                        (lon ? "73–136" : "3–54") + " 度内"
                                                  : "不是度数"});
                    value = "";
                } else {
                    value = *d;
                }
            } else if (key == "面积") {
                // -1 stands for anything that does not read as a number, so one test catches texts
                // and negative areas. Infinities and NaN need isfinite, since NaN < 0 is false.
                const double area = cell.is_number() ? cell.get<double>()
                                    : cell.is_string()
                                        ? read_table_number(cell.get_ref<const std::string&>()).value_or(-1)
                                        : -1;
                if (!cell_filled(cell)) {
                    value = "";
                } else if (area < 0 || !std::isfinite(area)) {
                    out.questionable.push_back({sheet_row, headers[col], cell_string(cell), "不是面积"});
                    value = "";
                } else {
                    value = area * units[col].conversion.factor;
                }
            } else {
                const SoilValueInfo& info = *column_info[col];
                const UnitConversion& conv = units[col].conversion;
                SoilText reading;
                // A percentage cell holds 0.0152 for the 1.52% a person reads: read as that text.
                const bool percent = cell.is_number() && shown_as_percent(sheet.rows[i], col);
                if (cell.is_number() && !percent) {
                    reading = classify_soil_number(cell.get<double>(), info, conv.factor);
                } else if (cell.is_string() || percent) {
                    SoilTextContext context;
                    // percent_shown made this text, not the table, so the table's decimal comma
                    // does not apply to it.
                    context.decimal_comma = decimal_comma && !percent;
                    context.percent_unit = conv.percent;
                    context.factor = conv.factor;
                    reading = classify_soil_text(percent ? percent_shown(cell.get<double>())
                                                         : cell.get_ref<const std::string&>(),
                                                 info, context);
                    if (reading.kind != SoilTextKind::Number && reading.kind != SoilTextKind::Missing)
                        texts.push_back(col);
                }
                // In a table where zero means no value, a reading of 0 is turned into Missing
                // before stored() is asked, so it is not kept as a measured zero.
                if (zero_is_empty && reading.kind == SoilTextKind::Number && reading.number == 0)
                    reading.kind = SoilTextKind::Missing;
                if (reading.kind == SoilTextKind::Questionable)
                    out.questionable.push_back({sheet_row, headers[col], reading.text, reading.why});
                value = reading.stored();
            }
            // The member is left alone rather than set to "", so a level found in the whole-place
            // column survives an empty cell in its own column.
            if (value.is_string() && value.get_ref<const std::string&>().empty()) {
                // A questionable value still makes the row a record: the plot is there.
                if (cell_filled(cell)) any = true;
                continue;
            }
            any = true;
            members[static_cast<std::size_t>(slot[col])].second = std::move(value);
        }
        if (!any) {
            skip("没有可导入的值", sheet_row);
            continue;
        }
        // No plot column: the plot is the sample number or the household.
        if (!plot_column) {
            auto& plot = members[static_cast<std::size_t>(plot_slot)].second;
            if (!sample.empty()) {
                plot = sample;
                ++plots_from_sample;
            } else if (holder_slot >= 0 && members[static_cast<std::size_t>(holder_slot)].second != "") {
                plot = members[static_cast<std::size_t>(holder_slot)].second;
                ++plots_from_holder;
            }
        }
        if (members[static_cast<std::size_t>(plot_slot)].second == "") ++without_plot;
        // Fills come after the cells and the split place, so they reach only what the row left
        // blank. A level that is not among the keys is passed over.
        for (const auto& [level, text] : plan.fills) {
            auto it = std::find(keys.begin(), keys.end(), level);
            if (it == keys.end()) continue;
            auto& value = members[static_cast<std::size_t>(it - keys.begin())].second;
            if (value == "") value = text;
        }
        // Added only now that the row is a record, so the cells of skipped rows do not enter the
        // counts per column.
        for (std::size_t col : texts) ++out.not_numbers[col];
        record[kSourceKey] = file_name + sheet_name + " 第 " + std::to_string(sheet_row) + " 行，" +
                             (plan.imported_on.empty() ? today() : plan.imported_on) + " 导入";
        out.records.push_back(std::move(record));
    }
    if (plots_from_sample)
        out.notes.push_back("表中没有地块列：" + std::to_string(plots_from_sample) +
                            " 条记录的地块取自样品编号");
    if (plots_from_holder)
        out.notes.push_back("表中没有地块列：" + std::to_string(plots_from_holder) +
                            " 条记录的地块取自户主");
    if (without_plot)
        out.notes.push_back(std::to_string(without_plot) + " 条记录没有地块名");
    for (const auto& level : location_levels()) {
        auto it = place_missing.find(level);
        if (it == place_missing.end()) continue;
        // When the level has a column of its own, its absence from the place text is no gap worth
        // a note. An entry in place_missing also means that place_col is set, which the use of
        // headers[*place_col] needs.
        const bool own_column = std::any_of(plan.mapping.begin(), plan.mapping.end(),
                                            [&](const ColumnChoice& c) { return c.key == level; });
        if (!own_column)
            out.notes.push_back("“" + headers[*place_col] + "”中有 " + std::to_string(it->second) +
                                " 条找不到" + level);
    }
    return out;
}

}  // namespace

PlannedRecords plan_records(const ImportPlan& plan) { return plan_records_from(plan, nullptr); }

// Keeps memory low for large tables by using the plan's data rows up, so it yields the records
// once. Header, units row and mapping stay, and import_report can still be called with the plan.
PlannedRecords take_planned_records(ImportPlan& plan) {
    PlannedRecords out = plan_records_from(plan, &plan);
    release_table_rows(plan);
    return out;
}

// An earlier fill for the level is removed first, so a level has one fill at most and a blank
// value simply clears it.
void set_level_fill(ImportPlan& plan, const std::string& level, const std::string& value) {
    auto& fills = plan.fills;
    fills.erase(std::remove_if(fills.begin(), fills.end(), [&](const auto& f) { return f.first == level; }),
                fills.end());
    const std::string text(trim_blanks(value));
    if (text.empty()) return;
    fills.emplace_back(level, text);
    // In the order of the levels, as the lines saying them read.
    const auto& levels = location_levels();
    // A level that location_levels does not hold compares as the end of the list and goes last.
    std::stable_sort(fills.begin(), fills.end(), [&](const auto& a, const auto& b) {
        return std::find(levels.begin(), levels.end(), a.first) <
               std::find(levels.begin(), levels.end(), b.first);
    });
}

std::string level_fill(const ImportPlan& plan, const std::string& level) {
    for (const auto& [l, text] : plan.fills)
        if (l == level) return text;
    return "";
}

// Splits at the first '=', so "乡 = 熊寨镇" gives 乡 and 熊寨镇, and a further '=' stays in the value. 地块
// is refused, since one plot name for the whole table would not tell its records apart.
std::optional<std::pair<std::string, std::string>> read_level_fill(std::string_view text) {
    const auto eq = text.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    const std::string level(trim_blanks(text.substr(0, eq)));
    const std::string value(trim_blanks(text.substr(eq + 1)));
    if (value.empty() || level == "地块" || !location_level(level)) return std::nullopt;
    return std::pair{level, value};
}

std::vector<std::string> mapping_lines(const ImportPlan& plan) {
    std::vector<std::string> lines;
    for (const auto& [level, text] : plan.fills)
        lines.push_back("全表的" + level + "：" + text + "（表中" + level + "为空的记录）");
    const std::vector<ColumnUnit> units = plan_units(plan);
    for (std::size_t j = 0; j < plan.mapping.size(); ++j) {
        const ColumnChoice& c = plan.mapping[j];
        std::string name = c.header.empty() ? "第 " + std::to_string(j + 1) + " 列" : c.header;
        // The unit is added only when it comes from the units row; a name that carries its own
        // would show it twice.
        if (!units[j].written.empty() && header_unit(c.header).empty())
            name += "(" + units[j].written + ")";
        if (!c.key.empty()) {
            const UnitConversion& conv = units[j].conversion;
            // plan_records_from leaves such a column out, so the line gives the reason instead of
            // a key.
            if (!conv.convertible) {
                lines.push_back(name + "：" + conv.why + "，未导入");
                continue;
            }
            std::string line = name + " → " + c.key;
            if (c.key == kSampleKey) line = name + " → 样品编号（无地块列时作地块）";
            if (c.key == kWholePlaceKey) line = name + " → 按省、市、县、乡、村、组拆分";
            if (!conv.text.empty())
                line += "：" + conv.text;
            else if (auto unit = key_unit(c.key); !unit.empty() && !is_text_key(c.key))
                line += "（" + std::string(unit) + "）";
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
    // Finds the doubled columns by the words 已作为 in the mapping's note, so a change to that
    // wording where the note is made has to be repeated here.
    for (const auto& c : plan.mapping)
        if (c.key.empty() && !c.note.empty() && c.note.find("已作为") != std::string::npos)
            out.push_back("两列同为一个值：" + c.header + "（" + c.note + "）");
    for (const auto& c : plan.mapping)
        if (c.key == "pH" && !c.note.empty()) out.push_back("pH 取自“" + c.header + "”：" + c.note);
    std::vector<std::string> hidden;
    for (const auto& c : plan.mapping)
        if (c.hidden && c.key.empty() && !c.note.empty()) hidden.push_back(c.header);
    if (!hidden.empty()) out.push_back("表中隐藏的列未导入：" + joined(hidden, "、") + "（要用时在预览中选择）");
    for (const auto& n : planned.notes) out.push_back(n);
    if (!planned.dated.empty())
        out.push_back(std::to_string(planned.dated.size()) +
                      " 个编号或名称被表格改成了日期，按表中显示的文字导入，请核对：见下");
    if (!planned.questionable.empty())
        out.push_back(std::to_string(planned.questionable.size()) +
                      " 个值有疑问，未保存（留空，不按 0 计）：见下");
    const auto missing = missing_soil_keys(plan.mapping);
    // True when as many keys are missing as there are keys other than place levels, that is, when
    // no column at all gives a soil value.
    const bool no_values =
        missing.size() == static_cast<std::size_t>(std::count_if(
                              soil_record_keys().begin(), soil_record_keys().end(),
                              [](const std::string& key) { return !is_location_key(key); }));
    // A household list holds no soil values at all: what that means, not nineteen names.
    if (no_values)
        out.push_back("表中没有化验值：记录作为没有化验的农户保存，不参加批量配方；"
                      "施肥建议卡参照同屯或同村的化验地块");
    else if (!missing.empty())
        out.push_back("表中没有：" + joined(missing, "、"));
    return out;
}

namespace {

// Names five rows at most: 3, 7, 9, 12, 15, 20 gives "3、7、9、12、15 等".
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

// Meant for a plan with skipped rows, as import_report checks first; with none, only the opening
// words come back.
std::string skipped_text(const PlannedRecords& planned) {
    std::string out = "未导入：";
    for (std::size_t k = 0; k < planned.skipped.size(); ++k)
        out += (k ? "，" : "") + planned.skipped[k].first + " " +
               std::to_string(planned.skipped[k].second.size()) + " 行";
    return out;
}

// Keeps the rows above the data, from which plan_headers and plan_units still read, and empties
// everything else. The other sheets have no rows afterwards, so choosing a sheet has to come
// before this.
void release_table_rows(ImportPlan& plan) {
    auto keep_head = [&](Sheet& sheet, std::size_t rows) {
        if (sheet.rows.size() > rows) {
            sheet.rows.resize(rows);
            sheet.rows.shrink_to_fit();
        }
    };
    keep_head(plan.source.sheet, plan_data_start(plan));
    for (Sheet& other : plan.source.sheets) keep_head(other, 0);
    // Assigning a new string gives the memory back, where clear() would usually keep the capacity.
    plan.source.bytes = std::string();
    plan.source.records = Json::array();
}

std::string import_report(const ImportPlan& plan, const PlannedRecords& planned,
                          const ImportCounts& counts) {
    std::string out =
        counts.appended == 0
            ? "没有追加任何记录（追加 0 条，跳过 " + std::to_string(counts.skipped) +
                  " 条）：文件中的记录都已在数据库中。\n"
            : "已导入 " + std::to_string(counts.appended) + " 条记录（跳过 " +
                  std::to_string(counts.skipped) + " 条）\n";
    // Stands before the return for JSON, though only table rows can be ignored; the lines after
    // that return need a mapping, which JSON does not have.
    if (!planned.ignored_rows.empty())
        out += "忽略 " + std::to_string(planned.ignored_rows.size()) + " 行（第 " +
               rows_text(planned.ignored_rows) + " 行），" + skipped_text(planned) + "\n";
    if (plan.source.format == TableFormat::json) return out;
    if (plan.source.sheets.size() > 1)
        out += "工作表：" + plan.source.sheet.name + "（共 " + std::to_string(plan.source.sheets.size()) +
               " 个工作表）\n";
    out += std::string("列的对应") + (plan.remembered ? "（用了记住的对应）" : "") + "：\n";
    for (const auto& line : mapping_lines(plan)) out += "  " + line + "\n";
    for (const auto& line : plan_warnings(plan, planned)) out += "提醒：" + line + "\n";
    for (const auto& line : dated_lines(planned)) out += "  成了日期：" + line + "\n";
    for (const auto& line : questionable_lines(planned)) out += "  有疑问：" + line + "\n";
    return out;
}

// A trial run of the append: the state is const, the positions are dropped and only the counts are
// used.
ImportCounts count_new_records(const AppState& state, const Json& records,
                               const RecordKeys* compared) {
    ImportCounts counts;
    fresh_soil_records(state, records, counts, compared);
    return counts;
}

namespace {

// The key under which a table's corrections are remembered. Blanks around names do not matter, but
// renaming or reordering a column gives another key, and the old corrections no longer apply.
std::string header_signature(const std::vector<std::string>& headers) {
    std::vector<std::string> trimmed;
    for (const auto& h : headers) trimmed.emplace_back(trim_blanks(h));
    return joined(trimmed, "\t");
}

// A file that is absent, unreadable or not an object counts as nothing remembered, so an import
// does not fail over it.
Json read_remembered(const std::filesystem::path& data_folder) {
    auto doc = json_parse_file(data_folder / kRememberedMappingFile);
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
        // Each pair is put back into the "header=key" form and read by the parser for overrides;
        // pairs it refuses are left out.
        if (auto o = read_column_override(m.key() + "=" + m.value().get<std::string>()))
            out.push_back(*o);
    }
    return out;
}

SaveResult remember_mapping(const std::filesystem::path& data_folder, const ImportPlan& plan) {
    Json all = read_remembered(data_folder);
    const std::string signature = header_signature(plan_headers(plan));
    auto corrections = mapping_corrections(plan.mapping);
    // Without corrections an earlier entry for these headers is removed, so the plain guess
    // applies next time. If there was none, the file is not written and the call counts as a
    // success. Entries of other tables are kept in either case.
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

// Does not let these exceptions out: the result has either records or a reason. The general
// handler stands last, because bad_alloc is a std::exception and would otherwise lose its own
// message.
SoilTableRead read_soil_table(const std::filesystem::path& path, const ImportProgress& progress) {
    SoilTableRead out;
    try {
        out.records = plan_records(plan_import(path, {}, progress)).records;
    } catch (const TableError& e) {
        out.reason = e.what();
    } catch (const std::bad_alloc&) {
        out.reason = "内存不足，文件无法读取";
    } catch (const std::exception& e) {
        out.reason = std::string("文件无法读取：") + e.what();
    }
    // Makes the records an empty array after a failure, so callers can test empty() without
    // looking at the type.
    if (!out.reason.empty()) out.records = Json::array();
    if (out.reason.empty() && out.records.empty()) out.reason = "文件中没有数据记录";
    return out;
}

Json soil_table_records(const std::filesystem::path& path, const ImportProgress& progress) {
    return read_soil_table(path, progress).records;
}

ImportCounts import_soil_table(AppState& state, const std::filesystem::path& path,
                               const ImportProgress& progress) {
    SoilTableRead read = read_soil_table(path, progress);
    // With nothing read, the state is left untouched and the reader's reason is passed on in the
    // counts.
    if (read.records.empty()) {
        ImportCounts counts;
        counts.reason = read.reason;
        return counts;
    }
    return append_soil_records(state, std::move(read.records));
}

}  // namespace sendrilo
