#include "documents/soil_table.h"

// libxml2's HTML parser reads tag soup as browsers do; pugixml reads only well-formed XML.
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <unordered_map>

#include "core/databank/file_write.h"
#include "core/model/number_text.h"
#include "core/model/record_table.h"
#include "documents/table_cells.h"
#include "documents/streamed_workbook.h"

namespace sendrilo {

TableRows split_text_table(std::string_view text, char separator, const ImportProgress& progress) {
    TableRows rows;
    TableRow row;
    std::string field;
    bool field_started = false;  // the current line has content (or a separator) so far
    enum { Start, Plain, Quoted, QuoteInQuoted } state = Start;
    std::size_t cells = 0;
    auto end_field = [&] {
        if (++cells > kMaxTableCells) throw TableError("表格过大（单元格超过五百万个）");
        // Empty cells stay null: a line of a million commas must not cost a million texts.
        if (field.empty()) {
            row.emplace_back();
        } else {
            check_cell_text(field, rows.size(), row.size());
            row.push_back(field);
        }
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
                } else if (c == separator) {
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
                if (field.size() > 4 * kMaxCellChars) check_cell_text(field, rows.size(), row.size());
                break;
            case QuoteInQuoted:
                if (c == '"') {
                    field += '"';
                    state = Quoted;
                } else if (c == separator) {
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
        if (state == Plain && field.size() > 4 * kMaxCellChars)
            check_cell_text(field, rows.size(), row.size());
    }
    if (field_started || !row.empty()) end_row();
    return rows;
}

namespace {

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-16 (`width` 2) or UTF-32 (4) in the byte order given, without its mark, as UTF-8.
std::string wide_to_utf8(std::string_view bytes, std::size_t width, bool big) {
    const std::string name = width == 4 ? "UTF-32" : "UTF-16";
    if (bytes.size() % width != 0)
        throw TableError("文件不是 " + name + " 编码（字节数不是 " + std::to_string(width) +
                         " 的倍数）");
    std::string out;
    out.reserve(bytes.size() * 3 / width);
    auto unit = [&](std::size_t i) {
        char32_t v = 0;
        for (std::size_t k = 0; k < width; ++k) {
            const auto byte = static_cast<unsigned char>(bytes[i + (big ? k : width - 1 - k)]);
            v = (v << 8) | byte;
        }
        return v;
    };
    for (std::size_t i = 0; i < bytes.size(); i += width) {
        char32_t cp = unit(i);
        if (width == 2 && cp >= 0xD800 && cp <= 0xDBFF && i + 3 < bytes.size()) {
            char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            throw TableError("文件不是有效的 " + name + " 编码");
        append_utf8(out, cp);
    }
    return out;
}

// UTF-16 and UTF-32 without a byte order mark, told by where the zero bytes of the ASCII
// characters (digits, separators, line ends) stand; "" for neither.
std::string unmarked_wide_encoding(std::string_view bytes) {
    const std::size_t n = std::min<std::size_t>(bytes.size(), 1 << 16) & ~std::size_t{3};
    if (n < 8) return "";
    std::size_t zeros[4] = {};
    for (std::size_t i = 0; i < n; ++i)
        if (bytes[i] == '\0') ++zeros[i % 4];
    const std::size_t quarter = n / 4, pairs = n / 2;
    // Every character below U+10000 has two zero bytes in UTF-32.
    if (zeros[2] + zeros[3] >= quarter * 19 / 10) return "UTF-32";
    if (zeros[0] + zeros[1] >= quarter * 19 / 10) return "UTF-32BE";
    const std::size_t even = zeros[0] + zeros[2], odd = zeros[1] + zeros[3];
    if (odd >= pairs / 5 && even <= pairs / 50) return "UTF-16";
    if (even >= pairs / 5 && odd <= pairs / 50) return "UTF-16BE";
    return "";
}

// Whether bytes that are not UTF-8 read as Chinese in GB18030: text in Big5, Shift-JIS or
// EUC-KR reads too, as nonsense. Chinese text keeps almost all of its two-byte characters among
// the GB2312 hanzi and uses their later rows (省, 市, 县, 乡, 镇 …), which the Korean syllables
// that EUC-KR puts in the earlier rows never reach.
bool reads_as_chinese(std::string_view bytes) {
    std::size_t pairs = 0, hanzi = 0, later_rows = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x81 || lead == 0xFF) continue;
        const auto trail = static_cast<unsigned char>(bytes[i + 1]);
        if (trail >= 0x30 && trail <= 0x39) {  // four bytes: rare characters
            ++pairs;
            i += 3;
            continue;
        }
        ++pairs;
        if (lead >= 0xB0 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE) {
            ++hanzi;
            if (lead >= 0xC9) ++later_rows;
        }
        ++i;
    }
    if (pairs < 4) return true;
    return hanzi * 10 >= pairs * 8 && (pairs < 20 || later_rows > 0);
}

std::string detect_encoding(std::string_view bytes) {
    if (bytes.starts_with(std::string_view("\xFF\xFE\0\0", 4))) return "UTF-32";
    if (bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4))) return "UTF-32BE";
    if (bytes.starts_with("\xFF\xFE")) return "UTF-16";
    if (bytes.starts_with("\xFE\xFF")) return "UTF-16BE";
    if (bytes.starts_with("\xEF\xBB\xBF")) return "UTF-8";
    if (std::string wide = unmarked_wide_encoding(bytes); !wide.empty()) return wide;
    if (is_valid_utf8(bytes)) return "UTF-8";
    // Excel and WPS on a Chinese Windows save text in GB18030 (GBK) unless told otherwise.
    if (reads_as_chinese(bytes)) return "GB18030";
    return "";
}

std::string decode_text(std::string_view bytes, const std::string& encoding) {
    if (encoding.empty())
        throw TableError(
            "文件的文字编码无法识别（可能是 Big5、Shift-JIS 或 EUC-KR）。程序读取 UTF-8、"
            "UTF-16、UTF-32 和 GB18030（含 GBK、GB2312）编码的文本，请先另存为其中一种");
    if (encoding.starts_with("UTF-16") || encoding.starts_with("UTF-32")) {
        // The byte order named, unless the text's own mark says the other; the mark is dropped.
        const bool wide32 = encoding.starts_with("UTF-32");
        const std::string_view little =
            wide32 ? std::string_view("\xFF\xFE\0\0", 4) : std::string_view("\xFF\xFE");
        const std::string_view big =
            wide32 ? std::string_view("\0\0\xFE\xFF", 4) : std::string_view("\xFE\xFF");
        bool big_endian = encoding.ends_with("BE");
        std::string_view body = bytes;
        if (body.starts_with(little)) {
            big_endian = false;
            body.remove_prefix(little.size());
        } else if (body.starts_with(big)) {
            big_endian = true;
            body.remove_prefix(big.size());
        }
        return wide_to_utf8(body, wide32 ? 4 : 2, big_endian);
    }
    if (encoding == "GB18030") return gb18030_to_utf8(bytes);
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
        if (!is_valid_utf8(bytes)) throw TableError("文件以 UTF-8 标记开头，但内容不是 UTF-8 编码");
    }
    if (!is_valid_utf8(bytes)) throw TableError("文件不是 UTF-8 编码");
    return std::string(bytes);
}

// The separator whose split of the first lines gives a line naming the most keys; a line the
// wrong separator leaves whole names them all in one cell and counts once.
char detect_separator(std::string_view text, NamesKey names_key) {
    std::size_t cut = std::min<std::size_t>(text.size(), 64 * 1024);
    while (cut < text.size() && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    std::string_view head = text.substr(0, cut);
    char best = ',';
    std::size_t best_score = 0, best_width = 0;
    for (char sep : {',', ';', '\t'}) {
        TableRows rows;
        try {
            rows = split_text_table(head, sep);
        } catch (const TableError&) {
            continue;
        }
        std::size_t score = 0, width = 0;
        for (std::size_t r = 0; r < rows.size() && r < 50; ++r) {
            std::size_t named = 0;
            for (const auto& cell : rows[r])
                if (names_key && cell.is_string() && names_key(cell.get_ref<const std::string&>())) ++named;
            score = std::max(score, named);
            width = std::max(width, rows[r].size());
        }
        if (score > best_score || (score == best_score && width > best_width)) {
            best = sep;
            best_score = score;
            best_width = width;
        }
    }
    return best;
}

Sheet rows_to_sheet(TableRows rows) {
    Sheet sheet;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        SheetRow row;
        row.row = static_cast<std::uint32_t>(r);
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            if (!rows[r][c].is_null())
                row.cells.emplace_back(static_cast<std::uint32_t>(c), std::move(rows[r][c]));
        if (row.cells.empty()) continue;
        sheet.width = std::max<std::uint32_t>(sheet.width, row.cells.back().first + 1);
        sheet.rows.push_back(std::move(row));
    }
    return sheet;
}

}  // namespace

TableRows parse_csv(std::string_view text, const ImportProgress& progress) {
    TableRows rows = split_text_table(decode_text(text, detect_encoding(text)), ',', progress);
    for (auto& row : rows)
        for (auto& cell : row)
            if (cell.is_string())
                if (auto d = read_number(cell.get_ref<const std::string&>())) cell = *d;
    return rows;
}

void read_text_table(TableSource& source, const TextReading& reading,
                     const ImportProgress& progress) {
    source.encoding = reading.encoding.empty() ? detect_encoding(source.bytes) : reading.encoding;
    std::string text = decode_text(source.bytes, source.encoding);
    source.separator = reading.separator ? reading.separator : detect_separator(text, source.names_key);
    source.sheet = rows_to_sheet(split_text_table(text, source.separator, progress));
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
    auto doc = json_parse_limited(text, {kMaxJsonValues, kMaxDepth, kMaxCellChars}, &hit, &error);
    if (hit == JsonLimitHit::values) throw TableError("文件过大（值超过五百万个）");
    if (hit == JsonLimitHit::depth) throw TableError("文件中的记录嵌套过深");
    if (hit == JsonLimitHit::text || hit == JsonLimitHit::number) throw TableError("文件" + error);
    if (!doc) throw TableError("文件不是有效的 JSON 文本：" + error);
    if (!doc->is_array()) throw TableError("文件中没有记录列表（JSON 数组）");
    Json records = Json::array();
    for (auto& element : *doc)
        if (element.is_object()) records.push_back(std::move(element));
    return records;
}

const char* table_format_name(TableFormat format) {
    switch (format) {
        case TableFormat::xlsx:
            return "xlsx 工作簿";
        case TableFormat::xls:
            return "xls 工作簿";
        case TableFormat::html:
            return "网页表格";
        case TableFormat::json:
            return "JSON 文本";
        case TableFormat::ods:
            return "ods 工作簿";
        case TableFormat::xml:
            return "XML 工作簿";
        case TableFormat::text:
            break;
    }
    return "文本表格";
}

void switch_sheet(TableSource& source, std::size_t index) {
    if (index >= source.sheets.size() || index == source.sheet_at) return;
    std::swap(source.sheet, source.sheets[source.sheet_at]);
    std::swap(source.sheet, source.sheets[index]);
    source.sheet_at = index;
}

std::string table_kind(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (ext == ".xlsx" || ext == ".xls" || ext == ".csv" || ext == ".txt" || ext == ".ods")
        return ext;
    return {};
}

namespace {

// The first character that is not a blank or a byte order mark, in any of the encodings.
char first_sign(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    bool utf16 = bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
    if (utf16) bytes.remove_prefix(2);
    for (char c : bytes) {
        if (c == '\0' || c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        return c;
    }
    return '\0';
}

bool looks_like_html(std::string_view bytes) {
    if (first_sign(bytes) != '<') return false;
    std::string head(bytes.substr(0, 64 * 1024));
    for (char& c : head)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return head.find("<table") != std::string::npos || head.find("<html") != std::string::npos;
}

}  // namespace

TableSource read_table_source(const std::filesystem::path& path, const ImportProgress& progress,
                              NamesKey names_key) {
    TableSource source;
    source.names_key = names_key;
    std::string bytes = read_table_file(path);
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) {
            return c == ' ' || c == '\t' || c == '\r' || c == '\n';
        }))
        throw TableError("文件是空的");
    const std::string kind = table_kind(path);
    auto take = [&source](Workbook book) {
        for (const auto& s : book.sheets) source.sheet_names.push_back(s.name);
        source.sheets = std::move(book.sheets);
        source.sheet_at = book.active;
        source.sheet = std::move(source.sheets[book.active]);
    };
    if (bytes.starts_with("PK\x03\x04") &&
        bytes.substr(0, 256).find("application/vnd.oasis.opendocument.spreadsheet") != std::string::npos) {
        source.format = TableFormat::ods;
        take(read_ods_bytes(bytes));
    } else if (bytes.starts_with("PK\x03\x04")) {
        source.format = TableFormat::xlsx;
        take(read_xlsx_book(bytes, progress));
    } else if (is_spreadsheet_xml(bytes)) {
        source.format = TableFormat::xml;
        take(read_spreadsheet_xml(bytes));
    } else if (bytes.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        source.format = TableFormat::xls;
        take(read_xls_book(path));
    } else if (looks_like_html(bytes)) {
        source.format = TableFormat::html;
        source.encoding = detect_encoding(bytes);
        source.sheet = read_html_table(bytes);
    } else if (first_sign(bytes) == '[' || first_sign(bytes) == '{') {
        source.format = TableFormat::json;
        source.records = read_json_text_records(bytes);
    } else if (!kind.empty()) {
        // Any other content is delimited text; a file named .xls or .xlsx too, since web
        // systems write their tables as text under those names.
        source.format = TableFormat::text;
        source.zero_is_empty = true;
        source.bytes = std::move(bytes);
        read_text_table(source, {}, progress);
    } else {
        throw TableError("不支持的文件类型“" + path.extension().string() +
                         "”：只能导入 .xlsx、.xls、.ods、.csv 或 .txt 文件");
    }
    if (progress) progress(100);
    return source;
}

namespace {

bool element_named(const xmlNode* n, const char* name) {
    return n->type == XML_ELEMENT_NODE && xmlStrcasecmp(n->name, BAD_CAST name) == 0;
}

// The rows of a table, without those of tables nested in it.
void collect_rows(xmlNode* node, std::vector<xmlNode*>& rows) {
    for (xmlNode* c = node->children; c; c = c->next) {
        if (element_named(c, "table")) continue;
        if (element_named(c, "tr"))
            rows.push_back(c);
        else
            collect_rows(c, rows);
    }
}

void collect_tables(xmlNode* node, std::vector<xmlNode*>& tables) {
    for (xmlNode* c = node->children; c; c = c->next) {
        if (element_named(c, "table")) tables.push_back(c);
        if (c->type == XML_ELEMENT_NODE) collect_tables(c, tables);
    }
}

// The library's own notes (in English, on stderr) are held back while it lives: what went
// wrong is ours to say.
class QuietLibxml {
  public:
    QuietLibxml() {
        xmlSetGenericErrorFunc(nullptr, &ignore);
        xmlSetStructuredErrorFunc(nullptr, &ignore_structured);
    }
    ~QuietLibxml() {
        xmlSetGenericErrorFunc(nullptr, nullptr);
        xmlSetStructuredErrorFunc(nullptr, nullptr);
    }
    QuietLibxml(const QuietLibxml&) = delete;
    QuietLibxml& operator=(const QuietLibxml&) = delete;

  private:
    static void ignore(void*, const char*, ...) {}
    static void ignore_structured(void*, xmlErrorPtr) {}
};

std::string cell_text(xmlNode* cell) {
    xmlChar* content = xmlNodeGetContent(cell);
    std::string raw = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    // Runs of white space, as the page shows them, are one space.
    std::string out;
    bool space = false;
    for (char c : raw) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            space = true;
            continue;
        }
        if (space && !out.empty()) out += ' ';
        space = false;
        out += c;
    }
    return std::string(trim_blanks(out));
}

}  // namespace

Sheet read_html_table(std::string_view bytes) {
    // Decoded as a text file is, whatever charset the page names: web systems name gb2312 for
    // pages holding GBK characters, which the library's strict gb2312 stops at (the rows after
    // lost, an English note on stderr).
    const std::string text = decode_text(bytes, detect_encoding(bytes));
    htmlDocPtr doc = nullptr;
    {
        const QuietLibxml quiet;
        doc = htmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                             HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                 HTML_PARSE_NONET | HTML_PARSE_NOBLANKS | HTML_PARSE_IGNORE_ENC);
    }
    if (!doc) throw TableError("网页文件无法读取");
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> owner(doc, xmlFreeDoc);
    std::vector<xmlNode*> tables;
    if (xmlNode* root = xmlDocGetRootElement(doc)) {
        if (element_named(root, "table")) tables.push_back(root);
        collect_tables(root, tables);
    }
    std::vector<xmlNode*> best;
    for (xmlNode* t : tables) {
        std::vector<xmlNode*> rows;
        collect_rows(t, rows);
        if (rows.size() > best.size()) best = std::move(rows);
    }
    if (best.empty()) throw TableError("网页中没有表格");
    TableRows rows;
    std::size_t cells = 0;
    for (xmlNode* tr : best) {
        TableRow row;
        for (xmlNode* c = tr->children; c; c = c->next) {
            if (!element_named(c, "td") && !element_named(c, "th")) continue;
            if (++cells > kMaxTableCells) throw TableError("表格过大（单元格超过五百万个）");
            std::string text = cell_text(c);
            check_cell_text(text, rows.size(), row.size());
            if (text.empty())
                row.emplace_back();
            else
                row.push_back(std::move(text));
            // A cell spanning columns leaves the ones it covers empty.
            if (xmlChar* span = xmlGetProp(c, BAD_CAST "colspan")) {
                long n = std::strtol(reinterpret_cast<const char*>(span), nullptr, 10);
                xmlFree(span);
                for (long k = 1; k < n && k < 1000; ++k) row.emplace_back();
            }
        }
        rows.push_back(std::move(row));
    }
    return rows_to_sheet(std::move(rows));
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

bool is_location(std::string_view key) {
    const auto& levels = location_levels();
    return std::find(levels.begin(), levels.end(), key) != levels.end();
}

// A location value as the text it is compared by.
std::string location_text(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return "";
    if (v.is_number()) {
        double d = v.get<double>();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
            return number_text(static_cast<long long>(d));
        return number_text(d);
    }
    return json_dump(v);
}

bool values_equal(const Json& a, const Json& b);

bool blank(const Json& v) {
    return v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty());
}

bool member_equal(std::string_view key, const Json& a, const Json& b) {
    if (is_location(key) && (a.is_number() || b.is_number())) return location_text(a) == location_text(b);
    return values_equal(a, b);
}

}  // namespace

std::uint64_t soil_record_hash(const Json& record, const RecordKeys* only) {
    if (!record.is_object()) return value_hash(record);
    std::uint64_t h = mix(6);
    auto add = [&](std::string_view key, const Json& value) {
        if (key == kSourceKey || blank(value)) return;
        const std::uint64_t v = is_location(key) && value.is_number()
                                    ? value_hash(Json(location_text(value)))
                                    : value_hash(value);
        h += mix(std::hash<std::string_view>{}(key) * 31 + v);
    };
    if (only) {
        for (const auto& key : *only)
            if (auto it = record.find(key); it != record.end()) add(key, *it);
        return h;
    }
    for (auto it = record.begin(); it != record.end(); ++it) add(it.key(), it.value());
    return h;
}

bool soil_records_equal(const Json& a, const Json& b, const RecordKeys* only) {
    if (!a.is_object() || !b.is_object()) return values_equal(a, b);
    if (only) {
        static const Json none;
        for (const auto& key : *only) {
            if (key == kSourceKey) continue;
            auto ia = a.find(key);
            auto ib = b.find(key);
            const Json& va = ia == a.end() ? none : *ia;
            const Json& vb = ib == b.end() ? none : *ib;
            if (blank(va) != blank(vb)) return false;
            if (!blank(va) && !member_equal(key, va, vb)) return false;
        }
        return true;
    }
    // An empty member is no member: a record written without 户主 is the one an export gives
    // back with an empty 户主 column.
    std::size_t filled_a = 0, filled_b = 0;
    for (auto ia = a.begin(); ia != a.end(); ++ia) {
        if (ia.key() == kSourceKey || blank(ia.value())) continue;
        ++filled_a;
        auto found = b.find(ia.key());
        if (found == b.end() || !member_equal(ia.key(), ia.value(), *found)) return false;
    }
    for (auto ib = b.begin(); ib != b.end(); ++ib)
        if (ib.key() != kSourceKey && !blank(ib.value())) ++filled_b;
    return filled_a == filled_b;
}

namespace {

bool values_equal(const Json& a, const Json& b) {
    if (a.is_number() && b.is_number()) return a == b;
    if (a.type() != b.type()) return false;
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!values_equal(a[i], b[i])) return false;
        return true;
    }
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        auto ia = a.begin();
        auto ib = b.begin();
        // Records of one origin share their key order; compare side by side while they do.
        for (; ia != a.end(); ++ia, ++ib) {
            if (ia.key() != ib.key()) break;
            if (!values_equal(ia.value(), ib.value())) return false;
        }
        for (; ia != a.end(); ++ia) {
            auto found = b.find(ia.key());
            if (found == b.end() || !values_equal(ia.value(), *found)) return false;
        }
        return true;
    }
    return a == b;
}

}  // namespace

const std::vector<std::string>& export_columns() {
    static const std::vector<std::string> columns{
        "省", "市", "县", "乡", "村", "屯", "地块", "氮", "磷", "钾",     "钙", "镁",
        "硫", "硼", "钼", "铁", "锌", "铜", "锰",   "氯", "钴", "有机质", "pH", "硅",
        "面积", "户主", "联系电话", "经度", "纬度"};
    return columns;
}

SaveResult write_soil_workbook(const std::vector<TableRow>& table,
                               const std::filesystem::path& file, const ExportProgress& progress) {
    return write_soil_workbook(
        table.size(), [&table](std::size_t r) { return table[r]; }, file, progress);
}

SaveResult write_soil_workbook(std::size_t rows, const std::function<TableRow(std::size_t)>& row_at,
                               const std::filesystem::path& file, const ExportProgress& progress) {
    constexpr std::size_t kSheetRows = 1048576;  // what a worksheet holds
    if (rows > kSheetRows)
        return SaveResult::failure("工作表最多 " + std::to_string(kSheetRows) + " 行，" +
                                   file.string() + " 未保存");
    const TableRow header = rows == 0 ? TableRow() : row_at(0);
    // The place columns repeat from row to row: each text is kept once.
    std::vector<std::size_t> shared;
    for (std::size_t c = 0; c < header.size(); ++c)
        if (header[c].is_string() && is_location(header[c].get_ref<const std::string&>()) &&
            header[c] != "地块")
            shared.push_back(c);
    const std::size_t columns = header.size();
    StreamedWorkbook book(file, "耕地参数表", rows, columns, shared);
    bool cancelled = false;
    const std::size_t records = rows == 0 ? 0 : rows - 1;
    for (std::size_t r = 0; r < rows && !cancelled; ++r) {
        if (progress && r > 0 && (r % 500 == 0 || r == records)) cancelled = !progress(r, records);
        const TableRow cells = row_at(r);
        book.begin_row();
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const Json& v = cells[c];
            if (v.is_number())
                book.number(c, v.get<double>());
            else if (v.is_string())
                book.text(c, v.get_ref<const std::string&>());
            else if (v.is_boolean())
                book.boolean(c, v.get<bool>());
            else if (!v.is_null())
                book.text(c, json_dump(v));
        }
        book.end_row();
    }
    if (cancelled) {
        book.abandon();  // the old workbook stays
        return SaveResult::failure(kExportCancelled);
    }
    return book.finish();
}

}  // namespace sendrilo
