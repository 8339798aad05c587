// The .xlsx reader: the workbook's active sheet as a sparse grid of numbers and texts.

#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <pugixml.hpp>

#include "documents/soil_table.h"
#include "documents/table_cells.h"
#include "documents/xml_scan.h"

namespace sendrilo {

namespace {

constexpr std::size_t kMaxSmallPart = std::size_t{16} << 20;
constexpr std::uint32_t kMaxRows = 1048576;
constexpr std::uint32_t kMaxColumns = 16384;

class ZipArchive {
  public:
    explicit ZipArchive(std::string_view bytes) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        if (src) {
            za_ = zip_open_from_source(src, ZIP_RDONLY, &error);
            if (!za_) zip_source_free(src);
        }
        zip_error_fini(&error);
        if (!za_) throw TableError("文件不是有效的 xlsx 工作簿（无法作为压缩包打开）");
    }
    ~ZipArchive() { zip_discard(za_); }
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    bool has(const std::string& name) const {
        return zip_name_locate(za_, name.c_str(), ZIP_FL_NOCASE) >= 0;
    }

    // The part's bytes, at most `cap` of them; nothing when the part is missing.
    std::optional<std::string> read(const std::string& name, std::size_t cap) const {
        zip_int64_t index = zip_name_locate(za_, name.c_str(), ZIP_FL_NOCASE);
        if (index < 0) return std::nullopt;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za_, static_cast<zip_uint64_t>(index), 0, &st) == 0 &&
            (st.valid & ZIP_STAT_SIZE) && st.size > cap)
            throw TableError("工作簿解压后过大，拒绝读取");
        zip_file_t* file = zip_fopen_index(za_, static_cast<zip_uint64_t>(index), 0);
        if (!file) throw TableError("工作簿中的“" + name + "”无法读取");
        std::string out;
        if ((st.valid & ZIP_STAT_SIZE) && st.size <= cap) out.reserve(st.size);
        char buf[1 << 16];
        for (;;) {
            zip_int64_t got = zip_fread(file, buf, sizeof buf);
            if (got < 0) {
                zip_fclose(file);
                throw TableError("工作簿中的“" + name + "”已损坏");
            }
            if (got == 0) break;
            // The stated size may lie; the cap holds on what really comes out.
            if (out.size() + static_cast<std::size_t>(got) > cap) {
                zip_fclose(file);
                throw TableError("工作簿解压后过大，拒绝读取");
            }
            out.append(buf, static_cast<std::size_t>(got));
        }
        zip_fclose(file);
        return out;
    }

  private:
    zip_t* za_ = nullptr;
};

std::string_view local(const char* qualified) {
    return xml_local_name(qualified);
}

pugi::xml_node child(pugi::xml_node parent, std::string_view name) {
    for (auto c : parent.children())
        if (local(c.name()) == name) return c;
    return {};
}

pugi::xml_document parse_small(const ZipArchive& zip, const std::string& name, bool required) {
    pugi::xml_document doc;
    auto bytes = zip.read(name, kMaxSmallPart);
    if (!bytes) {
        if (required) throw TableError("工作簿缺少“" + name + "”");
        return doc;
    }
    auto res =
        doc.load_buffer(bytes->data(), bytes->size(), pugi::parse_default, pugi::encoding_utf8);
    if (!res) throw TableError("工作簿中的“" + name + "”已损坏");
    return doc;
}

// Joins a relationship target to the folder of the part that refers to it.
std::string resolve_target(const std::string& source_part, std::string target) {
    std::vector<std::string> parts;
    if (!target.empty() && target[0] == '/') {
        target.erase(0, 1);
    } else {
        auto slash = source_part.rfind('/');
        std::string dir = slash == std::string::npos ? "" : source_part.substr(0, slash);
        std::size_t start = 0;
        while (start < dir.size()) {
            auto next = dir.find('/', start);
            if (next == std::string::npos) next = dir.size();
            if (next > start) parts.push_back(dir.substr(start, next - start));
            start = next + 1;
        }
    }
    std::size_t start = 0;
    while (start <= target.size()) {
        auto next = target.find('/', start);
        if (next == std::string::npos) next = target.size();
        std::string piece = target.substr(start, next - start);
        if (piece == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!piece.empty() && piece != ".") {
            parts.push_back(piece);
        }
        start = next + 1;
    }
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += '/';
        out += p;
    }
    return out;
}

std::string rels_name(const std::string& part) {
    auto slash = part.rfind('/');
    if (slash == std::string::npos) return "_rels/" + part + ".rels";
    return part.substr(0, slash) + "/_rels/" + part.substr(slash + 1) + ".rels";
}

struct Relationship {
    std::string type;
    std::string target;
};

std::map<std::string, Relationship> read_rels(const ZipArchive& zip, const std::string& part) {
    std::map<std::string, Relationship> out;
    auto doc = parse_small(zip, rels_name(part), false);
    for (auto rel : child(doc, "Relationships").children()) {
        if (local(rel.name()) != "Relationship") continue;
        if (std::string_view(rel.attribute("TargetMode").value()) == "External") continue;
        out[rel.attribute("Id").value()] = {rel.attribute("Type").value(),
                                            resolve_target(part, rel.attribute("Target").value())};
    }
    return out;
}

bool type_is(const std::string& type, std::string_view suffix) {
    return type.size() >= suffix.size() &&
           std::string_view(type).substr(type.size() - suffix.size()) == suffix;
}

std::vector<std::string> read_shared_strings(std::string_view xml) {
    std::vector<std::string> out;
    XmlScanner x(xml);
    std::string current;
    bool in_si = false;
    std::size_t phonetic_depth = 0;  // inside <rPh>: reading aids, not part of the text
    bool in_t = false;
    for (auto e = x.next(); e != XmlScanner::Event::Done; e = x.next()) {
        if (e == XmlScanner::Event::Start) {
            auto n = x.name();
            if (n == "si") {
                in_si = true;
                current.clear();
            } else if (n == "rPh" && in_si && !phonetic_depth) {
                phonetic_depth = x.depth();
            } else if (n == "t" && in_si && !phonetic_depth) {
                in_t = true;
            }
        } else if (e == XmlScanner::Event::End) {
            auto n = x.name();
            if (n == "t") {
                in_t = false;
            } else if (n == "rPh" && phonetic_depth == x.depth() + 1) {
                phonetic_depth = 0;
            } else if (n == "si" && in_si) {
                in_si = false;
                out.push_back(std::move(current));
                current.clear();
            }
        } else if (e == XmlScanner::Event::Text && in_t) {
            current += x.text();
        }
    }
    return out;
}

// "AB12" -> column 27 (0-based), row 11 (0-based). False when it is not a cell reference.
bool parse_cell_ref(std::string_view ref, std::uint32_t& col, std::uint32_t& row) {
    std::size_t i = 0;
    std::uint64_t c = 0;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && i < 4) {
        c = c * 26 + static_cast<std::uint64_t>(ref[i] - 'A' + 1);
        ++i;
    }
    if (i == 0 || i == ref.size()) return false;
    std::uint64_t r = 0;
    std::size_t digits = 0;
    while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9' && digits < 8) {
        r = r * 10 + static_cast<std::uint64_t>(ref[i] - '0');
        ++i;
        ++digits;
    }
    if (i != ref.size() || r == 0 || c == 0 || c > kMaxColumns || r > kMaxRows) return false;
    col = static_cast<std::uint32_t>(c - 1);
    row = static_cast<std::uint32_t>(r - 1);
    return true;
}

bool ident_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

std::string column_letters(std::uint32_t col) {
    std::string s;
    ++col;
    while (col > 0) {
        s.insert(s.begin(), static_cast<char>('A' + (col - 1) % 26));
        col = (col - 1) / 26;
    }
    return s;
}

}  // namespace

// A shared formula is stored once; the cells that share it hold only a reference to it, and
// their own formula is the stored one with its relative references moved by the cell's offset.
std::string shift_formula(std::string_view f, long long drow, long long dcol) {
    std::string out;
    std::size_t i = 0;
    while (i < f.size()) {
        char c = f[i];
        if (c == '"' || c == '\'') {
            std::size_t j = i + 1;
            while (j < f.size()) {
                if (f[j] == c) {
                    if (j + 1 < f.size() && f[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            j = std::min(j + 1, f.size());
            out.append(f.substr(i, j - i));
            i = j;
            continue;
        }
        if (!ident_char(c)) {
            out += c;
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < f.size() && ident_char(f[j])) ++j;
        std::string_view token = f.substr(i, j - i);
        bool function_name = j < f.size() && f[j] == '(';
        // [$]COL[$]ROW
        std::size_t k = 0;
        bool abs_col = false, abs_row = false;
        if (k < token.size() && token[k] == '$') {
            abs_col = true;
            ++k;
        }
        std::size_t letters = k;
        while (k < token.size() && token[k] >= 'A' && token[k] <= 'Z') ++k;
        std::string_view col_part = token.substr(letters, k - letters);
        if (k < token.size() && token[k] == '$') {
            abs_row = true;
            ++k;
        }
        std::string_view row_part = token.substr(k);
        std::uint32_t col = 0, row = 0;
        std::string plain = std::string(col_part) + std::string(row_part);
        bool digits_only =
            !row_part.empty() && std::all_of(row_part.begin(), row_part.end(),
                                             [](char d) { return d >= '0' && d <= '9'; });
        if (!function_name && !col_part.empty() && col_part.size() <= 3 && digits_only &&
            parse_cell_ref(plain, col, row)) {
            long long nc = abs_col ? col : static_cast<long long>(col) + dcol;
            long long nr = abs_row ? row : static_cast<long long>(row) + drow;
            if (nc < 0 || nr < 0 || nc >= kMaxColumns || nr >= kMaxRows) {
                out += "#REF!";
            } else {
                if (abs_col) out += '$';
                out += column_letters(static_cast<std::uint32_t>(nc));
                if (abs_row) out += '$';
                out += std::to_string(nr + 1);
            }
        } else {
            out.append(token);
        }
        i = j;
    }
    return out;
}

Sheet read_xlsx_bytes(std::string_view bytes, const ImportProgress& progress) {
    if (bytes.size() > kMaxTableBytes) throw TableError("文件过大，拒绝读取");
    ZipArchive zip(bytes);
    if (progress) progress(2);

    // The workbook part, from the package relationships.
    std::string workbook_part = "xl/workbook.xml";
    for (const auto& [id, rel] : read_rels(zip, "")) {
        if (type_is(rel.type, "/officeDocument") && zip.has(rel.target)) {
            workbook_part = rel.target;
            break;
        }
    }
    auto workbook = parse_small(zip, workbook_part, true);
    auto wb = child(workbook, "workbook");
    if (!wb) throw TableError("工作簿结构不完整");
    bool date1904 = false;
    if (auto pr = child(wb, "workbookPr")) {
        std::string_view v = pr.attribute("date1904").value();
        date1904 = v == "1" || v == "true";
    }
    std::size_t active = 0;
    if (auto view = child(child(wb, "bookViews"), "workbookView"))
        active = view.attribute("activeTab").as_uint(0);
    std::vector<std::string> sheet_ids;
    for (auto s : child(wb, "sheets").children()) {
        if (local(s.name()) != "sheet") continue;
        std::string id;
        for (auto a : s.attributes())
            if (local(a.name()) == "id" && std::strchr(a.name(), ':')) id = a.value();
        sheet_ids.push_back(id);
    }
    if (sheet_ids.empty()) throw TableError("工作簿中没有工作表");
    if (active >= sheet_ids.size()) active = 0;

    auto rels = read_rels(zip, workbook_part);
    auto rel = rels.find(sheet_ids[active]);
    if (rel == rels.end()) throw TableError("找不到活动工作表");
    if (!type_is(rel->second.type, "/worksheet")) throw TableError("活动工作表不是数据表");
    std::string sheet_part = rel->second.target;

    std::vector<std::string> shared;
    std::string sst_part = "xl/sharedStrings.xml";
    for (const auto& [id, r] : rels)
        if (type_is(r.type, "/sharedStrings")) sst_part = r.target;
    if (auto sst = zip.read(sst_part, kMaxTableBytes)) shared = read_shared_strings(*sst);
    if (progress) progress(8);

    auto xml = zip.read(sheet_part, kMaxTableBytes);
    if (!xml) throw TableError("工作簿缺少工作表“" + sheet_part + "”");
    if (progress) progress(15);

    Sheet sheet;
    std::uint32_t min_col = kMaxColumns, max_col = 0;
    std::size_t cell_count = 0;
    bool rows_sorted = true;
    struct SharedFormula {
        std::string text;
        std::uint32_t row, col;
    };
    std::map<std::string, SharedFormula> shared_formulas;

    XmlScanner x(*xml);
    bool in_data = false;
    std::uint32_t row = 0, col = 0;
    long long next_row = 0;
    SheetRow current;
    bool in_row = false;
    // The cell being read.
    bool in_cell = false;
    std::string type, v_text, f_text, is_text, f_type, f_si;
    bool has_v = false, has_f = false, has_is = false;
    int capture = 0;  // 1 = <v>, 2 = <f>, 3 = <t> of an inline string
    std::size_t phonetic_depth = 0;
    std::size_t next_report = std::size_t{1} << 20;

    auto finish_row = [&] {
        if (current.cells.empty()) return;
        if (!std::is_sorted(current.cells.begin(), current.cells.end(),
                            [](const auto& a, const auto& b) { return a.first < b.first; })) {
            std::stable_sort(current.cells.begin(), current.cells.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
        }
        // A cell written twice keeps its last value.
        auto same_column = [](const auto& a, const auto& b) { return a.first == b.first; };
        if (std::adjacent_find(current.cells.begin(), current.cells.end(), same_column) !=
            current.cells.end()) {
            std::vector<std::pair<std::uint32_t, Json>> cells;
            for (auto& c : current.cells) {
                if (!cells.empty() && cells.back().first == c.first)
                    cells.back().second = std::move(c.second);
                else
                    cells.push_back(std::move(c));
            }
            current.cells = std::move(cells);
        }
        if (!sheet.rows.empty() && sheet.rows.back().row >= current.row) rows_sorted = false;
        std::size_t width = current.cells.size();
        sheet.rows.push_back(std::move(current));
        current = SheetRow{};
        current.cells.reserve(width);
    };

    auto finish_cell = [&] {
        // A formula cell's value is its cached result; only a formula never calculated (as
        // openpyxl writes them) keeps its formula text, so that nothing typed is lost.
        Json value;
        if (type == "s") {
            if (has_v) {
                std::uint64_t idx = 0;
                auto [p, ec] = std::from_chars(v_text.data(), v_text.data() + v_text.size(), idx);
                if (ec != std::errc() || p != v_text.data() + v_text.size() ||
                    idx >= shared.size())
                    throw TableError("工作表引用了不存在的共享字符串");
                value = shared[idx];
            }
        } else if (type == "inlineStr") {
            if (has_is) value = is_text;
        } else if (type == "str" || type == "e") {
            if (has_v) value = v_text;
        } else if (type == "b") {
            if (has_v) value = (v_text == "1" || v_text == "true") ? 1.0 : 0.0;
        } else if (type == "d") {
            if (has_v) {
                if (auto serial = iso_date_serial(v_text, date1904))
                    value = *serial;
                else
                    value = v_text;
            }
        } else if (has_v) {
            double d = 0.0;
            const char* b = v_text.data();
            const char* e = b + v_text.size();
            while (b < e && (*b == ' ' || *b == '\t' || *b == '\n')) ++b;
            auto [p, ec] = std::from_chars(b, e, d);
            if (ec == std::errc() && p == e)
                value = d;
            else
                value = v_text;
        }
        if (has_f && (!f_text.empty() || f_type == "shared")) {
            std::string formula = f_text;
            if (f_type == "shared" && !f_si.empty()) {
                auto it = shared_formulas.find(f_si);
                if (!f_text.empty()) {
                    if (it == shared_formulas.end()) shared_formulas[f_si] = {f_text, row, col};
                } else if (it != shared_formulas.end()) {
                    formula =
                        shift_formula(it->second.text, static_cast<long long>(row) - it->second.row,
                                      static_cast<long long>(col) - it->second.col);
                }
            }
            // An empty <v/> is no result either, except for a formula whose result is the
            // empty text.
            bool calculated = has_v && (!v_text.empty() || type == "str");
            if (!calculated && !formula.empty()) value = "=" + formula;
        }
        bool empty =
            value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty());
        if (!empty) {
            if (++cell_count > kMaxTableCells) throw TableError("表格过大（单元格超过五百万个）");
            min_col = std::min(min_col, col);
            max_col = std::max(max_col, col);
            current.cells.emplace_back(col, std::move(value));
        }
    };

    for (auto e = x.next(); e != XmlScanner::Event::Done; e = x.next()) {
        if (progress && x.position() >= next_report) {
            progress(15 + static_cast<int>(65.0 * static_cast<double>(x.position()) /
                                           static_cast<double>(x.size())));
            next_report = x.position() + (std::size_t{1} << 20);
        }
        if (e == XmlScanner::Event::Start) {
            auto n = x.name();
            if (!in_data) {
                if (n == "sheetData") in_data = true;
                continue;
            }
            if (n == "row" && !in_row) {
                bool found = false;
                std::string r = x.attribute("r", &found);
                long long number = next_row;
                if (found) {
                    long long parsed = 0;
                    auto [p, ec] = std::from_chars(r.data(), r.data() + r.size(), parsed);
                    if (ec != std::errc() || p != r.data() + r.size() || parsed < 1 ||
                        parsed > kMaxRows)
                        throw TableError("工作表的行号无效");
                    number = parsed - 1;
                }
                if (number >= kMaxRows) throw TableError("工作表的行号无效");
                row = static_cast<std::uint32_t>(number);
                next_row = number + 1;
                current.cells.clear();
                current.row = row;
                in_row = true;
                // Cells without their own reference follow the previous one.
                col = static_cast<std::uint32_t>(-1);
            } else if (n == "c" && in_row && !in_cell) {
                bool found = false;
                std::string r = x.attribute("r", &found);
                if (found) {
                    std::uint32_t c = 0, rr = 0;
                    if (!parse_cell_ref(r, c, rr)) throw TableError("工作表的单元格引用无效");
                    col = c;
                } else {
                    col = col + 1;
                    if (col >= kMaxColumns) throw TableError("工作表的列数超出范围");
                }
                type = x.attribute("t");
                in_cell = true;
                has_v = has_f = has_is = false;
                v_text.clear();
                f_text.clear();
                is_text.clear();
                f_type.clear();
                f_si.clear();
                phonetic_depth = 0;
            } else if (in_cell) {
                if (n == "v") {
                    capture = 1;
                    has_v = true;
                } else if (n == "f") {
                    capture = 2;
                    has_f = true;
                    f_type = x.attribute("t");
                    f_si = x.attribute("si");
                } else if (n == "is") {
                    has_is = true;
                } else if (n == "rPh" && !phonetic_depth) {
                    phonetic_depth = x.depth();
                } else if (n == "t" && has_is && !phonetic_depth) {
                    capture = 3;
                }
            }
        } else if (e == XmlScanner::Event::End) {
            if (!in_data) continue;
            auto n = x.name();
            if (n == "sheetData") {
                in_data = false;
            } else if (n == "c" && in_cell) {
                in_cell = false;
                capture = 0;
                finish_cell();
            } else if (n == "row" && in_row && !in_cell) {
                in_row = false;
                finish_row();
            } else if (n == "rPh" && phonetic_depth == x.depth() + 1) {
                phonetic_depth = 0;
            } else if (n == "v" || n == "f" || n == "t") {
                capture = 0;
            }
        } else if (e == XmlScanner::Event::Text && in_cell) {
            if (capture == 1)
                v_text += x.text();
            else if (capture == 2)
                f_text += x.text();
            else if (capture == 3)
                is_text += x.text();
        }
    }
    if (progress) progress(80);

    if (!rows_sorted) {
        // Rows given out of order, or one row in several pieces: merge as a grid would.
        std::stable_sort(sheet.rows.begin(), sheet.rows.end(),
                         [](const SheetRow& a, const SheetRow& b) { return a.row < b.row; });
        std::vector<SheetRow> merged;
        for (auto& r : sheet.rows) {
            if (!merged.empty() && merged.back().row == r.row) {
                std::map<std::uint32_t, Json> cells;
                for (auto& c : merged.back().cells) cells[c.first] = std::move(c.second);
                for (auto& c : r.cells) cells[c.first] = std::move(c.second);
                merged.back().cells.assign(std::make_move_iterator(cells.begin()),
                                           std::make_move_iterator(cells.end()));
            } else {
                merged.push_back(std::move(r));
            }
        }
        sheet.rows = std::move(merged);
    }
    if (sheet.rows.empty()) return sheet;
    for (auto& r : sheet.rows)
        for (auto& c : r.cells) c.first -= min_col;
    sheet.width = max_col - min_col + 1;
    return sheet;
}

Sheet read_xlsx_sheet(const std::filesystem::path& path, const ImportProgress& progress) {
    return read_xlsx_bytes(read_table_file(path), progress);
}

}  // namespace sendrilo
