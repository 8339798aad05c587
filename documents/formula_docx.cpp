#include "documents/formula_docx.h"

#include "core/databank/file_write.h"
#include "core/formula/formula_document.h"
#include "core/model/formula_kind.h"
#include "core/model/local_time.h"

#include <exception>

#include "core/model/number_text.h"
#include "core/model/nutrient_text.h"
#include "core/model/utf8.h"

namespace sendrilo {

namespace {

using docx::RunFormat;

const std::string kSong = "宋体";

RunFormat song(double size_pt, std::optional<bool> bold = std::nullopt) {
    return RunFormat{kSong, kSong, size_pt, bold, false};
}

// A number equal to zero shows "--"; the text "0" stays "0".
constexpr ValueTextStyle kTableCell{.null_text = "", .json_booleans = true, .zero_text = "--"};

// Writes one cell text: the "5" of the first "O₅" becomes a bold subscript run.
void write_cell(docx::Paragraph& p, const std::string& text) {
    static const std::string kO5 = "O₅";
    auto at = text.find(kO5);
    if (at == std::string::npos) {
        p.add_run(text, RunFormat{kSong, std::nullopt, 12.0, std::nullopt, false});
        return;
    }
    p.add_run(text.substr(0, at) + "O", song(12.0));
    p.add_run("5", RunFormat{kSong, kSong, 12.0, true, true});
    p.add_run(text.substr(at + kO5.size()));
}

bool row_equals(const std::vector<Json>& row, const std::vector<std::string>& names) {
    if (row.size() != names.size()) return false;
    for (std::size_t i = 0; i < row.size(); ++i)
        if (!row[i].is_string() || row[i].get<std::string>() != names[i]) return false;
    return true;
}

}  // namespace

std::string chinese_date_time(const std::tm& t) {
    return std::to_string(t.tm_year + 1900) + "年" + std::to_string(t.tm_mon + 1) + "月" +
           std::to_string(t.tm_mday) + "日" + std::to_string(t.tm_hour) + "时" +
           std::to_string(t.tm_min) + "分" + std::to_string(t.tm_sec) + "秒";
}

std::string chinese_date_time() {
    return chinese_date_time(local_tm(std::time(nullptr)));
}

std::string formula_title(const FormulaDocument& document) {
    return document.作物名称 + (document.kind == FormulaKind::精准 ? "施肥精准配方" : "施肥快捷配方") +
           "及施用方法";
}

std::string safe_file_name(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || std::string_view("/\\:*?\"<>|").find(c) != std::string::npos)
            c = '_';
    }
    return out;
}

namespace {

// At most `bytes` bytes of UTF-8 text, never ending inside a character.
std::string utf8_prefix(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return std::string(text);
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end));
}

}  // namespace

std::string formula_file_name(const FormulaDocument& document) {
    // A plot without any location text is named by its record number.
    const std::string place = document.地点.find_first_not_of(" \t") != std::string::npos
                                  ? document.地点
                                  : document.记录号 > 0
                                  ? "第" + std::to_string(document.记录号) + "条记录"
                                  : std::string("无地点");
    std::string name = safe_file_name(formula_title(document) + "(" + place + ").docx");
    if (name.size() <= kMaxDocumentNameBytes) return name;
    // Too long for the file system: keep the title and the start of the location.
    const std::string tail = "…).docx";
    std::string head =
        utf8_prefix(safe_file_name(formula_title(document) + "("), kMaxDocumentNameBytes / 2);
    return head +
           utf8_prefix(safe_file_name(place), kMaxDocumentNameBytes - head.size() - tail.size()) +
           tail;
}

std::filesystem::path utf8_path(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

docx::Document compose_formula_document(const FormulaDocument& document,
                                        const FormulaDocumentInfo& info) {
    docx::Document d;
    const std::string title = formula_title(document);
    d.title = title;
    d.creator = info.app_name;

    docx::Paragraph header;
    header.style = docx::kHeader;
    header.add_run("\t" + info.app_name + info.version_number);
    d.header = header;

    auto& heading0 = d.add_paragraph(docx::kTitle);
    heading0.align = docx::Align::center;
    RunFormat bold;
    bold.bold = true;
    heading0.add_run(title, bold);

    auto& heading1 = d.add_paragraph(docx::kHeading2);
    heading1.align = docx::Align::left;
    heading1.add_run("一、肥料配方表", song(16.0, true));

    auto& place = d.add_paragraph();
    place.align = docx::Align::right;
    place.add_run("目标产量:" + number_text(document.目标产量 * 15) + "公斤/公顷(" +
                      number_text(document.目标产量) + "公斤/亩)\n地点：" + document.地点,
                  song(12.0, false));

    // An explicit header row is used only when it is not already one of the rows.
    const auto& rows = document.data_list;
    bool own_header = !document.cols_name.empty();
    for (const auto& row : rows)
        if (own_header && row_equals(row, document.cols_name)) own_header = false;
    std::vector<std::string> header_row;
    std::size_t first_data = 0;
    if (own_header) {
        header_row = document.cols_name;
    } else if (!rows.empty()) {
        for (const auto& v : rows.front()) header_row.push_back(value_text(v, kTableCell));
        first_data = 1;
    }

    // Without any column there is no table to write.
    if (!header_row.empty()) {
        const int cols = static_cast<int>(header_row.size());
        auto& table = d.add_table(1, cols);
        table.centered = true;
        table.autofit = true;
        table.rows[0].height_cm = 1.0;
        table.rows[0].repeat_as_header = true;
        table.rows[0].keep_whole = true;
        if (cols >= 2) table.grid_twips[1] = docx::cm_to_twips(16.5);
        for (int i = 0; i < cols; ++i) {
            auto& cell = table.rows[0].cells[static_cast<std::size_t>(i)];
            cell.paragraph.align = docx::Align::center;
            cell.vertical_center = true;
            cell.paragraph.add_run(header_row[static_cast<std::size_t>(i)],
                                   RunFormat{kSong, std::nullopt, std::nullopt, false, false});
        }
        for (std::size_t r = first_data; r < rows.size(); ++r) {
            auto& row = table.add_row();
            row.height_cm = 0.6;
            row.keep_whole = true;
            // Values beyond the header's columns have no cell to go to.
            for (std::size_t i = 0; i < rows[r].size() && i < row.cells.size(); ++i) {
                row.cells[i].paragraph.align = docx::Align::center;
                row.cells[i].vertical_center = true;
                write_cell(row.cells[i].paragraph, value_text(rows[r][i], kTableCell));
            }
        }
    }

    // The county's compound blend beside the straight fertilisers of the table.
    if (!document.配方肥方案.empty())
        d.add_paragraph().add_run(document.配方肥方案, song(12.0, false));

    // Values counted as 0 with the user's leave are named under the table they shaped.
    if (!document.缺少化验值.empty())
        d.add_paragraph().add_run(missing_values_note(document), song(12.0, false));

    // Only a formula with a priced fertiliser says what it costs: without prices the document
    // stays as it always was.
    if (document.成本) {
        auto& cost = d.add_paragraph();
        cost.add_run(cost_paragraph(*document.成本), song(12.0, false));
    }

    auto& heading2 = d.add_paragraph(docx::kHeading2);
    heading2.add_run("二、施肥方法", song(16.0, true));
    auto& method = d.add_paragraph();
    method.first_line_indent_cm = 1.0;
    method.add_run(document.施肥方法, song(12.0, false));

    auto& heading3 = d.add_paragraph(docx::kHeading2);
    heading3.add_run("三、注意事项", song(16.0, true));
    auto& notes = d.add_paragraph();
    notes.left_indent_cm = 1.0;
    notes.add_run(document.注意事项, song(12.0, false));

    docx::Paragraph footer;
    footer.style = docx::kFooter;
    footer.add_run("\t输出时间：" + info.time_text);
    d.footer = footer;
    return d;
}

std::string replaced_text_note(const FormulaDocument& document) {
    auto replaced = [](const std::string& text) {
        bool r = false;
        xml_safe_text(text, &r);
        return r;
    };
    bool table = false;
    for (const auto& row : document.data_list)
        for (const Json& cell : row) table = table || (cell.is_string() && replaced(cell.get_ref<const std::string&>()));
    for (const auto& name : document.cols_name) table = table || replaced(name);
    for (const auto& amount : document.用量) table = table || replaced(amount.name);
    if (document.成本)
        for (const auto& name : document.成本->未计价) table = table || replaced(name);
    const std::pair<const char*, bool> fields[] = {
        {"地点", replaced(document.地点)},
        {"作物名称", replaced(document.作物名称)},
        {"肥料配方表", table},
        {"配方肥方案", replaced(document.配方肥方案)},
        {"施肥方法", replaced(document.施肥方法)},
        {"注意事项", replaced(document.注意事项)},
    };
    std::string named;
    for (const auto& [name, r] : fields)
        if (r) named += (named.empty() ? "“" : "、“") + std::string(name) + "”";
    if (named.empty()) return "";
    const std::string whose =
        document.记录号 > 0 ? "第 " + std::to_string(document.记录号) + " 条记录的" : "";
    return whose + named + "含有文档无法保存的字符（控制字符或 U+FFFE、U+FFFF），已替换为空格或“�”";
}

std::string write_formula_docx(const FormulaDocument& document, const std::filesystem::path& file,
                               const FormulaDocumentInfo& info) {
    try {
        auto written = write_file_atomic(file, compose_formula_document(document, info).to_bytes());
        return written ? std::string() : written.reason;
    } catch (const std::exception& e) {
        return e.what();
    }
}

}  // namespace sendrilo
