// The .xlsx reader: the workbook's active sheet as a sparse grid of numbers and texts.

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <new>
#include <optional>
#include <pugixml.hpp>

#include "documents/soil_table.h"
#include "documents/table_cells.h"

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

// Element and attribute names without their namespace prefix: some writers spell "x:row".
std::string_view local(const char* qualified) {
    std::string_view name = qualified;
    auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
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

[[noreturn]] void broken(const char* what) {
    throw TableError(std::string("XML 内容损坏：") + what);
}

// What is wrong with the first reference (&name;) that is not one of XML's five entities or a
// character, or nothing. pugixml would copy such a reference into the text as it stands.
const char* bad_reference(std::string_view xml) {
    for (std::size_t at = xml.find('&'); at != std::string_view::npos; at = xml.find('&', at + 1)) {
        // Inside a comment, CDATA section or processing instruction "&" is plain text.
        auto inside = [&](std::string_view open, std::string_view close) {
            auto o = xml.rfind(open, at);
            return o != std::string_view::npos && xml.find(close, o + open.size()) > at;
        };
        std::size_t semi = xml.find(';', at);
        const char* what = nullptr;
        if (semi == std::string_view::npos || semi - at > 12) {
            what = "实体引用";
        } else {
            std::string_view ent = xml.substr(at + 1, semi - at - 1);
            if (ent == "lt" || ent == "gt" || ent == "amp" || ent == "quot" || ent == "apos")
                continue;
            if (ent.size() >= 2 && ent[0] == '#') {
                bool hex = ent[1] == 'x';
                std::string_view digits = ent.substr(hex ? 2 : 1);
                std::uint32_t code = 0;
                auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code,
                                                 hex ? 16 : 10);
                bool character = !digits.empty() && digits.size() <= 8 && digits[0] != '+' &&
                                 digits[0] != '-' && ec == std::errc() &&
                                 end == digits.data() + digits.size() && code != 0 &&
                                 code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
                if (character) continue;
                what = "字符引用";
            } else {
                what = "未知实体";
            }
        }
        if (!inside("<!--", "-->") && !inside("<![CDATA[", "]]>") && !inside("<?", "?>"))
            return what;
    }
    return nullptr;
}

// pugixml's reasons in the words the import has always used: inside the part, and where the
// part ends too early.
const char* parse_failure(pugi::xml_parse_status status, bool at_end) {
    struct Reason {
        pugi::xml_parse_status status;
        const char* inside;
        const char* at_end;
    };
    static constexpr Reason kReasons[] = {
        {pugi::status_bad_doctype, "不支持的声明", "不支持的声明"},
        {pugi::status_unrecognized_tag, "不支持的声明", "标签未结束"},
        {pugi::status_bad_pi, "处理指令未结束", "处理指令未结束"},
        {pugi::status_bad_comment, "注释未结束", "注释未结束"},
        {pugi::status_bad_cdata, "CDATA", "CDATA"},
        {pugi::status_bad_start_element, "元素名", "标签未结束"},
        {pugi::status_bad_attribute, "属性", "属性值未结束"},
        {pugi::status_bad_end_element, "标签不配对", "结束标签未结束"},
        {pugi::status_end_element_mismatch, "标签不配对", "内容不完整"},
    };
    if (status == pugi::status_out_of_memory) throw std::bad_alloc();
    for (const auto& r : kReasons)
        if (r.status == status) return at_end ? r.at_end : r.inside;
    return "内容不完整";
}

// A large part (a worksheet, the shared strings), parsed in place. Text comes out as written:
// entities resolved, line ends normalised, white space kept (a cell may hold only spaces).
// Comments and processing instructions are dropped; a document type declaration, which could
// define entities, is refused, as is a reference to an entity it would have defined.
// A `fragment` is a slice of a worksheet's rows: checked only for what its whole part was not.
pugi::xml_document parse_large(std::string& xml, bool fragment = false) {
    // Each tag becomes at most two nodes of the tree; a part with far more tags than the table
    // may have cells is refused before the tree is built.
    if (static_cast<std::size_t>(std::count(xml.begin(), xml.end(), '<')) > 4 * kMaxTableCells)
        throw TableError("表格过大（单元格超过五百万个）");
    const char* reference = fragment ? nullptr : bad_reference(xml);
    // pugixml drops text before or after the root element without a word.
    std::string_view body = xml;
    if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
    auto first = body.find_first_not_of(" \t\r\n");
    bool stray_text = !fragment && first != std::string_view::npos &&
                      (body[first] != '<' || body[body.find_last_not_of(" \t\r\n")] != '>');
    pugi::xml_document doc;
    constexpr unsigned options = pugi::parse_minimal | pugi::parse_escapes | pugi::parse_eol |
                                 pugi::parse_cdata | pugi::parse_ws_pcdata |
                                 pugi::parse_embed_pcdata | pugi::parse_doctype;
    auto res = doc.load_buffer_inplace(xml.data(), xml.size(),
                                       fragment ? options | pugi::parse_fragment : options,
                                       pugi::encoding_utf8);
    if (!res)
        broken(parse_failure(res.status, static_cast<std::size_t>(res.offset) + 1 >= xml.size()));
    std::size_t roots = 0;
    for (auto n : doc.children()) {
        if (n.type() == pugi::node_doctype) broken("不支持的声明");
        if (n.type() == pugi::node_element) ++roots;
    }
    if (reference) broken(reference);
    if (roots > 1 && !fragment) broken("多个根元素");
    if (stray_text) broken("根元素外的文本");
    return doc;
}

bool is_named(pugi::xml_node n, std::string_view name) {
    return n.type() == pugi::node_element && local(n.name()) == name;
}

// An attribute by its local name.
std::string_view attribute(pugi::xml_node n, std::string_view name, bool* found = nullptr) {
    for (auto a : n.attributes()) {
        if (local(a.name()) == name) {
            if (found) *found = true;
            return a.value();
        }
    }
    if (found) *found = false;
    return {};
}

// The node after `c` in document order within `top`, skipping what lies under `c` unless
// `descend`; null at the end. The walks below go without recursion: a hostile part may nest
// elements tens of thousands deep.
pugi::xml_node next_in(pugi::xml_node c, pugi::xml_node top, bool descend) {
    if (descend && c.first_child()) return c.first_child();
    while (c != top && !c.next_sibling()) c = c.parent();
    return c == top ? pugi::xml_node() : c.next_sibling();
}

// All text inside `n`, in document order. An element holds its first text as its value.
void append_text(std::string& out, pugi::xml_node n) {
    out += n.value();
    for (auto c = n.first_child(); c; c = next_in(c, n, true)) {
        if (c.type() == pugi::node_element || c.type() == pugi::node_pcdata ||
            c.type() == pugi::node_cdata)
            out += c.value();
    }
}

// The text of a string item (<si>, <is>): its <t> runs, without the phonetic reading aids
// (<rPh>) that are not part of the text.
void append_runs(std::string& out, pugi::xml_node item) {
    for (auto c = item.first_child(); c;) {
        bool descend = false;
        if (c.type() == pugi::node_element) {
            std::string_view n = local(c.name());
            if (n == "t")
                append_text(out, c);
            else
                descend = n != "rPh";
        }
        c = next_in(c, item, descend);
    }
}

// Where the rows of a worksheet stand: the text between <sheetData> and </sheetData>, and how
// a row's end tag is spelt there. Nothing for a sheet without rows.
struct RowsSpan {
    std::size_t begin = 0, end = 0;
    std::string row_end;
};
std::optional<RowsSpan> rows_span(std::string_view xml) {
    std::size_t at = xml.find("sheetData");
    std::size_t lt = xml.rfind('<', at);
    if (at == std::string_view::npos || lt == std::string_view::npos) return std::nullopt;
    std::string prefix(xml.substr(lt + 1, at - lt - 1));  // "" or "x:"
    if (!prefix.empty() &&
        (prefix.back() != ':' || prefix.find_first_of(" \t\r\n/!?<>\"'") != std::string::npos))
        return std::nullopt;
    std::size_t after = at + 9;
    if (after >= xml.size() ||
        (xml[after] != '>' && !std::isspace(static_cast<unsigned char>(xml[after]))))
        return std::nullopt;
    std::size_t gt = xml.find('>', after);
    if (gt == std::string_view::npos || xml[gt - 1] == '/') return std::nullopt;
    std::size_t close = xml.rfind("</" + prefix + "sheetData>");
    if (close == std::string_view::npos || close <= gt) return std::nullopt;
    return RowsSpan{gt + 1, close, "</" + prefix + "row>"};
}

std::vector<std::string> read_shared_strings(std::string& xml) {
    std::vector<std::string> out;
    auto doc = parse_large(xml);
    for (auto si : doc.document_element().children()) {
        if (!is_named(si, "si")) continue;
        out.emplace_back();
        append_runs(out.back(), si);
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

namespace {

// Per cell style (the "s" of a cell), what its number format does: a date, a percentage.
std::vector<CellFormat> read_cell_formats(const ZipArchive& zip, const std::string& part) {
    std::vector<CellFormat> out;
    pugi::xml_document doc;
    try {
        doc = parse_small(zip, part, false);
    } catch (const TableError&) {
        return out;  // numbers keep their value; only what dates show is lost
    }
    auto sheet = child(doc, "styleSheet");
    std::map<unsigned, std::string> custom;
    for (auto f : child(sheet, "numFmts").children())
        if (local(f.name()) == "numFmt")
            custom[f.attribute("numFmtId").as_uint()] = f.attribute("formatCode").value();
    for (auto xf : child(sheet, "cellXfs").children()) {
        if (local(xf.name()) != "xf") continue;
        const unsigned id = xf.attribute("numFmtId").as_uint();
        auto it = custom.find(id);
        out.push_back(it != custom.end() ? cell_format(it->second) : builtin_cell_format(id));
    }
    return out;
}

}  // namespace

namespace {

// The rows of a worksheet part. Given the span of its rows, it parses them a slice of about a
// megabyte at a time, so that the tree never holds more than a slice of a large sheet; without,
// it parses the part whole, in place.
Sheet read_sheet(std::string& xml, const std::vector<std::string>& shared,
                 const std::vector<CellFormat>& formats, bool date1904,
                 std::size_t max_chars, CellTextBudget budget,
                 const ImportProgress& progress, const std::optional<RowsSpan>& span,
                 const std::vector<CellRange>& merges = {}) {
    Sheet sheet;
    std::uint32_t min_col = kMaxColumns, max_col = 0;
    std::size_t cell_count = 0;
    bool rows_sorted = true;
    struct SharedFormula {
        std::string text;
        std::uint32_t row, col;
    };
    std::map<std::string, SharedFormula> shared_formulas;

    const std::size_t xml_size = xml.size();
    std::uint32_t row = 0, col = 0;
    long long next_row = 0;
    SheetRow current;
    // The cell being read.
    std::string type, v_text, f_text, is_text, f_type, f_si;
    bool has_v = false, has_f = false, has_is = false;
    std::size_t style = 0;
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
                check_cell_text(shared[idx], row, col, max_chars);
                value = shared[idx];
            }
        } else if (type == "inlineStr") {
            check_cell_text(is_text, row, col, max_chars);
            if (has_is) value = is_text;
        } else if (type == "str" || type == "e") {
            check_cell_text(v_text, row, col, max_chars);
            if (has_v) value = v_text;
        } else if (type == "b") {
            if (has_v) value = (v_text == "1" || v_text == "true") ? 1.0 : 0.0;
        } else if (type == "d") {
            if (has_v) {
                if (auto serial = iso_date_serial(v_text, date1904)) {
                    value = *serial;
                    const std::string code = style < formats.size() ? formats[style].date : "";
                    current.dates.emplace_back(
                        col, date_shown(*serial, code.empty() ? "yyyy/m/d" : code, date1904));
                } else {
                    value = v_text;
                }
            }
        } else if (has_v) {
            double d = 0.0;
            const char* b = v_text.data();
            const char* e = b + v_text.size();
            while (b < e && (*b == ' ' || *b == '\t' || *b == '\n')) ++b;
            auto [p, ec] = std::from_chars(b, e, d);
            if (ec == std::errc() && p == e) {
                value = d;
                if (style < formats.size()) {
                    const CellFormat& f = formats[style];
                    if (!f.date.empty()) {
                        if (std::string shown = date_shown(d, f.date, date1904); !shown.empty())
                            current.dates.emplace_back(col, std::move(shown));
                    } else if (f.percent) {
                        current.percents.push_back(col);
                    } else if (auto padded = zero_padded(d, f)) {
                        value = std::move(*padded);
                    }
                }
            } else {
                value = v_text;
            }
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
            if (!calculated && !formula.empty()) {
                value = "=" + formula;
                check_cell_text(value.get_ref<const std::string&>(), row, col, max_chars);
            }
        }
        budget.take(value);
        bool empty =
            value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty());
        if (!empty) {
            if (++cell_count > kMaxTableCells) throw TableError("表格过大（单元格超过五百万个）");
            min_col = std::min(min_col, col);
            max_col = std::max(max_col, col);
            current.cells.emplace_back(col, std::move(value));
        }
    };

    // The rows under `parent`, whose text starts `base` bytes into the part.
    auto read_rows = [&](pugi::xml_node parent, std::size_t base) {
        for (auto r : parent.children()) {
            if (!is_named(r, "row")) continue;
            if (progress) {
                // How far into the part this row starts, as the share of the reading done.
                auto at =
                    base + static_cast<std::size_t>(std::max<std::ptrdiff_t>(r.offset_debug(), 0));
                if (at >= next_report) {
                    progress(15 + static_cast<int>(65.0 * static_cast<double>(at) /
                                                   static_cast<double>(xml_size)));
                    next_report = at + (std::size_t{1} << 20);
                }
            }
            bool found = false;
            std::string_view number_text = attribute(r, "r", &found);
            long long number = next_row;
            if (found) {
                long long parsed = 0;
                const char* end = number_text.data() + number_text.size();
                auto [p, ec] = std::from_chars(number_text.data(), end, parsed);
                if (ec != std::errc() || p != end || parsed < 1 || parsed > kMaxRows)
                    throw TableError("工作表的行号无效");
                number = parsed - 1;
            }
            if (number >= kMaxRows) throw TableError("工作表的行号无效");
            row = static_cast<std::uint32_t>(number);
            next_row = number + 1;
            current.cells.clear();
            current.row = row;
            {
                std::string_view hidden = attribute(r, "hidden");
                current.hidden = hidden == "1" || hidden == "true";
            }
            // Cells without their own reference follow the previous one.
            col = static_cast<std::uint32_t>(-1);
            for (auto c : r.children()) {
                if (!is_named(c, "c")) continue;
                std::string_view ref = attribute(c, "r", &found);
                if (found) {
                    std::uint32_t cc = 0, rr = 0;
                    if (!parse_cell_ref(ref, cc, rr)) throw TableError("工作表的单元格引用无效");
                    col = cc;
                } else {
                    col = col + 1;
                    if (col >= kMaxColumns) throw TableError("工作表的列数超出范围");
                }
                type = attribute(c, "t");
                {
                    std::string_view s_text = attribute(c, "s");
                    style = 0;
                    std::from_chars(s_text.data(), s_text.data() + s_text.size(), style);
                }
                has_v = has_f = has_is = false;
                v_text.clear();
                f_text.clear();
                is_text.clear();
                f_type.clear();
                f_si.clear();
                for (auto part : c.children()) {
                    if (part.type() != pugi::node_element) continue;
                    std::string_view n = local(part.name());
                    if (n == "v") {
                        has_v = true;
                        append_text(v_text, part);
                    } else if (n == "f") {
                        has_f = true;
                        f_type = attribute(part, "t");
                        f_si = attribute(part, "si");
                        append_text(f_text, part);
                    } else if (n == "is") {
                        has_is = true;
                        append_runs(is_text, part);
                    }
                }
                finish_cell();
            }
            finish_row();
        }
    };
    if (span) {
        // What lies around the rows, parsed once; references are checked across the whole.
        std::string outer = xml.substr(0, span->begin) + xml.substr(span->end);
        parse_large(outer);
        if (const char* reference = bad_reference(xml)) broken(reference);
        constexpr std::size_t kSlice = std::size_t{1} << 20;
        std::string slice;
        for (std::size_t at = span->begin; at < span->end;) {
            std::size_t stop = span->end;
            std::size_t close = xml.find(span->row_end, at + kSlice);
            if (span->end - at > kSlice && close < span->end) stop = close + span->row_end.size();
            slice.assign(xml, at, stop - at);
            read_rows(parse_large(slice, true), at);
            at = stop;
        }
    } else {
        auto doc = parse_large(xml);
        for (auto data : doc.document_element().children())
            if (is_named(data, "sheetData")) read_rows(data, 0);
    }
    if (progress) progress(80);

    if (!rows_sorted) {
        // Rows given out of order, or one row in several pieces: merge as a grid would.
        std::stable_sort(sheet.rows.begin(), sheet.rows.end(),
                         [](const SheetRow& a, const SheetRow& b) { return a.row < b.row; });
        std::vector<SheetRow> merged;
        for (auto& r : sheet.rows) {
            if (!merged.empty() && merged.back().row == r.row) {
                merged.back().hidden = merged.back().hidden || r.hidden;
                std::map<std::uint32_t, Json> cells;
                for (auto& c : merged.back().cells) cells[c.first] = std::move(c.second);
                for (auto& c : r.cells) cells[c.first] = std::move(c.second);
                merged.back().cells.assign(std::make_move_iterator(cells.begin()),
                                           std::make_move_iterator(cells.end()));
                for (auto& d : r.dates) merged.back().dates.push_back(std::move(d));
                for (auto p : r.percents) merged.back().percents.push_back(p);
            } else {
                merged.push_back(std::move(r));
            }
        }
        sheet.rows = std::move(merged);
    }
    if (!merges.empty()) return sheet_of_rows(std::move(sheet.rows), merges, "");
    if (sheet.rows.empty()) return sheet;
    for (auto& r : sheet.rows) shift_row_columns(r, min_col);
    sheet.width = max_col - min_col + 1;
    sheet.first_column = min_col;
    return sheet;
}

// The columns a worksheet hides, from the <cols> before its rows.
std::vector<std::uint32_t> read_hidden_columns(std::string_view xml) {
    std::vector<std::uint32_t> out;
    std::size_t end = xml.find("sheetData");
    if (end == std::string_view::npos) end = xml.size();
    std::size_t open = xml.substr(0, end).find("cols>");
    if (open == std::string_view::npos) return out;
    open = xml.rfind('<', open);
    std::size_t close = xml.find("cols>", open + 6);
    if (open == std::string_view::npos || close == std::string_view::npos || close > end) return out;
    std::string part(xml.substr(open, close + 5 - open));
    pugi::xml_document doc;
    if (!doc.load_buffer(part.data(), part.size(), pugi::parse_default, pugi::encoding_utf8)) return out;
    for (auto c : doc.document_element().children()) {
        if (local(c.name()) != "col") continue;
        const std::string_view hidden = c.attribute("hidden").value();
        if (hidden != "1" && hidden != "true") continue;
        const unsigned first = c.attribute("min").as_uint(0), last = c.attribute("max").as_uint(0);
        if (first < 1 || last < first || last > kMaxColumns) continue;
        for (unsigned k = first; k <= last && out.size() < 16384; ++k) out.push_back(k - 1);
    }
    return out;
}

// The merged areas a worksheet lists after its rows.
std::vector<CellRange> read_merges(std::string_view xml) {
    std::vector<CellRange> out;
    std::size_t begin = xml.rfind("sheetData>");
    if (begin == std::string_view::npos) begin = 0;
    std::size_t open = xml.find("mergeCells", begin);
    if (open == std::string_view::npos) return out;
    open = xml.rfind('<', open);
    std::size_t close = xml.find("mergeCells>", open + 12);
    if (open == std::string_view::npos || close == std::string_view::npos) return out;
    std::string part(xml.substr(open, close + 11 - open));
    pugi::xml_document doc;
    if (!doc.load_buffer(part.data(), part.size(), pugi::parse_default, pugi::encoding_utf8)) return out;
    for (auto m : doc.document_element().children()) {
        if (local(m.name()) != "mergeCell") continue;
        std::string_view ref = attribute(m, "ref");
        auto colon = ref.find(':');
        if (colon == std::string_view::npos) continue;
        CellRange range;
        if (!parse_cell_ref(ref.substr(0, colon), range.first_col, range.first_row) ||
            !parse_cell_ref(ref.substr(colon + 1), range.last_col, range.last_row))
            continue;
        out.push_back(range);
    }
    return out;
}

}  // namespace

Workbook read_xlsx_book(std::string_view bytes, const ImportProgress& progress,
                        std::size_t max_cell_chars) {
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
    std::vector<std::string> sheet_ids, sheet_names;
    for (auto s : child(wb, "sheets").children()) {
        if (local(s.name()) != "sheet") continue;
        std::string id;
        for (auto a : s.attributes())
            if (local(a.name()) == "id" && std::strchr(a.name(), ':')) id = a.value();
        sheet_ids.push_back(id);
        sheet_names.push_back(s.attribute("name").value());
    }
    if (sheet_ids.empty()) throw TableError("工作簿中没有工作表");
    if (active >= sheet_ids.size()) active = 0;

    auto rels = read_rels(zip, workbook_part);

    std::vector<std::string> shared;
    std::string sst_part = "xl/sharedStrings.xml";
    for (const auto& [id, r] : rels)
        if (type_is(r.type, "/sharedStrings")) sst_part = r.target;
    if (auto sst = zip.read(sst_part, kMaxTableBytes)) shared = read_shared_strings(*sst);
    std::string styles_part = "xl/styles.xml";
    for (const auto& [id, r] : rels)
        if (type_is(r.type, "/styles")) styles_part = r.target;
    const std::vector<CellFormat> formats = read_cell_formats(zip, styles_part);
    if (progress) progress(8);

    // One worksheet; the active one is refused with its reason, any other is left out.
    const CellTextBudget budget(bytes.size());
    auto read_one = [&](std::size_t k, const ImportProgress& shown) {
        auto rel = rels.find(sheet_ids[k]);
        if (rel == rels.end()) throw TableError("找不到活动工作表");
        if (!type_is(rel->second.type, "/worksheet")) throw TableError("活动工作表不是数据表");
        const std::string sheet_part = rel->second.target;
        auto xml = zip.read(sheet_part, kMaxTableBytes);
        if (!xml) throw TableError("工作簿缺少工作表“" + sheet_part + "”");
        if (shown) shown(15);
        const std::vector<CellRange> merges = read_merges(*xml);
        const std::vector<std::uint32_t> hidden_columns = read_hidden_columns(*xml);
        // A county's sheet is read a slice of rows at a time. Should a slice not stand on its
        // own (a row's end tag inside a comment, say), or the sheet be broken, it is read whole,
        // which also names what is wrong.
        Sheet sheet;
        bool sliced_failed = false, done = false;
        if (auto span = rows_span(*xml)) {
            try {
                sheet = read_sheet(*xml, shared, formats, date1904, max_cell_chars, budget, shown, span, merges);
                done = true;
            } catch (const TableError&) {
                sliced_failed = true;
            }
        }
        // The progress shown is not taken back.
        if (!done)
            sheet = read_sheet(*xml, shared, formats, date1904, max_cell_chars, budget,
                               sliced_failed ? ImportProgress{} : shown, std::nullopt, merges);
        sheet.name = sheet_names[k];
        set_hidden_columns(sheet, hidden_columns);
        return sheet;
    };
    Workbook book;
    for (std::size_t k = 0; k < sheet_ids.size(); ++k) {
        if (k == active) {
            book.active = book.sheets.size();
            book.sheets.push_back(read_one(k, progress));
            continue;
        }
        try {
            book.sheets.push_back(read_one(k, {}));
        } catch (const TableError&) {
            // A chart sheet or a broken sheet beside the table: not the table.
        }
    }
    return book;
}

Sheet read_xlsx_bytes(std::string_view bytes, const ImportProgress& progress,
                      std::size_t max_cell_chars) {
    Workbook book = read_xlsx_book(bytes, progress, max_cell_chars);
    return std::move(book.sheets[book.active]);
}

Sheet read_xlsx_sheet(const std::filesystem::path& path, const ImportProgress& progress,
                      std::size_t max_cell_chars) {
    return read_xlsx_bytes(read_table_file(path), progress, max_cell_chars);
}

}  // namespace sendrilo
