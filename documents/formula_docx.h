#pragma once
// The formula document: composing it and writing it to a file.

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/formula/formula_document.h"
#include "documents/docx_writer.h"

namespace sendrilo {

// "{}年{}月{}日{}时{}分{}秒" without leading zeros; the first form reads the local clock.
std::string chinese_date_time();
std::string chinese_date_time(const std::tm& local);

struct FormulaDocumentInfo {
    std::string app_name;
    std::string version_number;
    std::string time_text;  // 中文时间 at the moment of composing
};

// "花生施肥精准配方及施用方法" or "...快捷配方..." by the formula's kind.
std::string formula_title(const FormulaDocument& document);
// Characters a file name may not hold (/ \ : * ? " < > | and control characters) become "_".
std::string safe_file_name(std::string_view name);
// File names of 255 bytes and more are refused by the usual file systems; the document name
// stays below that with room for a number ("-12") that tells two plots of one name apart.
inline constexpr std::size_t kMaxDocumentNameBytes = 240;
// "{title}({地点}).docx", made safe, or "{title}(第N条记录).docx" for a plot without a location;
// a name too long for the file system keeps the title and
// the start of the location, cut on a character boundary, as "{title}({start of 地点}…).docx".
std::string formula_file_name(const FormulaDocument& document);
// A file path from UTF-8 text on every platform.
std::filesystem::path utf8_path(std::string_view text);

docx::Document compose_formula_document(const FormulaDocument& document,
                                        const FormulaDocumentInfo& info);

// Said beside a written document when a text of it held characters a document cannot hold
// (replaced by the writer): "第 5 条记录的“地点”含有…"; "" when none did.
std::string replaced_text_note(const FormulaDocument& document);

// Writes the document to `file` (replacing one there). Empty on success, else the reason.
std::string write_formula_docx(const FormulaDocument& document, const std::filesystem::path& file,
                               const FormulaDocumentInfo& info);

}  // namespace sendrilo
