#include "documents/workbook_file.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <libxml/parser.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string_view>

#include "documents/table_cells.h"

namespace sendrilo {

namespace {

// Keeps stderr quiet while it lives.
class QuietStderr {
  public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    ~QuietStderr() {
        std::fflush(stderr);
        if (saved_ < 0) return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

  private:
    int saved_ = -1;
};

bool is_file_error(int e) {
    switch (e) {
        case ENOSPC:
        case EDQUOT:
        case EROFS:
        case EACCES:
        case EPERM:
        case EIO:
        case EFBIG:
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG:
        case EMFILE:
        case ENFILE:
            return true;
        default:
            return false;
    }
}

// The library loses errno on its way out of some failures: a folder without room says it too.
bool folder_is_full(const std::filesystem::path& folder) {
    struct statvfs fs {};
    constexpr unsigned long long kRoomNeeded = 64 * 1024;
    return ::statvfs(folder.empty() ? "." : folder.c_str(), &fs) == 0 &&
           static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < kRoomNeeded;
}

std::string reason(lxw_error e, int error_number, const std::filesystem::path& file) {
    switch (e) {
        case LXW_ERROR_MEMORY_MALLOC_FAILED:
            return "内存不足，" + file.string() + " 未保存";
        case LXW_ERROR_CREATING_XLSX_FILE:
        case LXW_ERROR_CREATING_TMPFILE:
        case LXW_ERROR_READING_TMPFILE:
        case LXW_ERROR_ZIP_FILE_OPERATION:
        case LXW_ERROR_ZIP_PARAMETER_ERROR:
        case LXW_ERROR_ZIP_BAD_ZIP_FILE:
        case LXW_ERROR_ZIP_INTERNAL_ERROR:
        case LXW_ERROR_ZIP_FILE_ADD:
        case LXW_ERROR_ZIP_CLOSE:
            if (is_file_error(error_number)) return write_failure(file, error_number);
            if (folder_is_full(file.parent_path())) return write_failure(file, ENOSPC);
            return "写入工作簿时出错，" + file.string() + " 未保存";
        default:
            return "工作簿无法生成（错误 " + std::to_string(static_cast<int>(e)) + "），" +
                   file.string() + " 未保存";
    }
}

bool is_xml_part(std::string_view name) {
    auto ends = [&](std::string_view end) {
        return name.size() >= end.size() && name.substr(name.size() - end.size()) == end;
    };
    return ends(".xml") || ends(".rels");
}

}  // namespace

XmlPartCheck::XmlPartCheck() {
    xmlSAXHandler sax{};
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = &XmlPartCheck::start;
    sax.serror = [](void*, xmlError*) {};  // the reason is ours to say, in Chinese
    context_ = xmlCreatePushParserCtxt(&sax, this, nullptr, 0, nullptr);
    if (context_) xmlCtxtUseOptions(context_, XML_PARSE_NONET | XML_PARSE_HUGE);
    ok_ = context_ != nullptr;
}

XmlPartCheck::~XmlPartCheck() {
    if (context_) xmlFreeParserCtxt(context_);
}

void XmlPartCheck::feed(std::string_view bytes) {
    if (ok_) ok_ = xmlParseChunk(context_, bytes.data(), static_cast<int>(bytes.size()), 0) == 0;
}

bool XmlPartCheck::complete() {
    if (ok_) ok_ = xmlParseChunk(context_, nullptr, 0, 1) == 0 && context_->wellFormed;
    return ok_;
}

void XmlPartCheck::start(void* self, const unsigned char* name, const unsigned char*,
                         const unsigned char*, int, const unsigned char**, int, int,
                         const unsigned char**) {
    if (xmlStrEqual(name, BAD_CAST "c")) ++static_cast<XmlPartCheck*>(self)->cells_;
}

void WorkbookSheet::check(lxw_error e) {
    if (e != LXW_NO_ERROR && *first_error_ == LXW_NO_ERROR) *first_error_ = e;
}

void WorkbookSheet::count(lxw_error e) {
    check(e);
    if (e == LXW_NO_ERROR) ++cells_;
}

void WorkbookSheet::text(lxw_row_t row, std::size_t col, const std::string& s, lxw_format* f) {
    if (!sheet_ || s.empty()) return;
    bool replaced = false;
    const std::string cell = workbook_text(s, &replaced);
    if (replaced && replaced_++ == 0) first_replaced_.emplace(row, col);
    if (header_row_ && row == *header_row_) headers_[col] = cell;
    count(worksheet_write_string(sheet_, row, static_cast<lxw_col_t>(col), cell.c_str(), f));
}

std::string WorkbookSheet::first_replaced_place() const {
    if (!first_replaced_) return "";
    const auto [row, col] = *first_replaced_;
    const auto h = headers_.find(col);
    return cell_place(name_, row, col, h == headers_.end() ? "" : h->second);
}

std::string cell_place(const std::string& sheet, std::size_t row, std::size_t col,
                       const std::string& header) {
    std::string place = "“" + sheet + "”第 " + std::to_string(row + 1) + " 行";
    if (!header.empty()) return place + "“" + header + "”列";
    std::string letters;
    for (std::size_t c = col + 1; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    return place + " " + letters + " 列";
}

void WorkbookSheet::number(lxw_row_t row, std::size_t col, double v, lxw_format* f) {
    if (!sheet_ || !std::isfinite(v)) return;
    count(worksheet_write_number(sheet_, row, static_cast<lxw_col_t>(col), v, f));
}

void WorkbookSheet::boolean(lxw_row_t row, std::size_t col, bool v, lxw_format* f) {
    if (!sheet_) return;
    count(worksheet_write_boolean(sheet_, row, static_cast<lxw_col_t>(col), v, f));
}

WorkbookFile::WorkbookFile(const std::filesystem::path& file, bool constant_memory)
    : file_(file),
      folder_(file.parent_path().empty() ? std::string(".") : file.parent_path().string()),
      use_(folder_),
      out_(file) {
    if (!out_.ok()) return;
    lxw_workbook_options options{};
    options.constant_memory = constant_memory ? LXW_TRUE : LXW_FALSE;
    // Beside the target: a system temp folder without room would cut the parts short.
    options.tmpdir = folder_.data();
    QuietStderr quiet;
    book_ = workbook_new_opt(out_.temp_path().c_str(), &options);
}

WorkbookFile::~WorkbookFile() { abandon(); }

WorkbookSheet& WorkbookFile::add_sheet(const std::string& name) {
    lxw_worksheet* sheet = book_ ? workbook_add_worksheet(book_, name.c_str()) : nullptr;
    if (!sheet) check(LXW_ERROR_MEMORY_MALLOC_FAILED);
    return sheets_.emplace_back(name, sheet, &first_error_);
}

void WorkbookFile::check(lxw_error e) {
    if (e != LXW_NO_ERROR && first_error_ == LXW_NO_ERROR) first_error_ = e;
}

std::size_t WorkbookFile::replaced_texts() const {
    std::size_t n = 0;
    for (const auto& s : sheets_) n += s.replaced_texts();
    return n;
}

void WorkbookFile::abandon() {
    if (!book_) return;
    QuietStderr quiet;
    workbook_close(book_);
    book_ = nullptr;
}

SaveResult WorkbookFile::finish() {
    if (!out_.ok()) return out_.failure();
    if (!book_) return SaveResult::failure("无法建立工作簿，" + file_.string() + " 未保存");
    lxw_error closed = LXW_NO_ERROR;
    int error_number = 0;
    {
        QuietStderr quiet;
        errno = 0;
        closed = workbook_close(book_);
        error_number = errno;
        book_ = nullptr;
    }
    // Returning without commit() removes the temporary file; the old workbook stays.
    const lxw_error e = first_error_ != LXW_NO_ERROR ? first_error_ : closed;
    if (e != LXW_NO_ERROR) return SaveResult::failure(reason(e, error_number, file_));
    std::vector<std::size_t> cells;
    for (const auto& s : sheets_) cells.push_back(s.cells());
    const std::string damage = workbook_damage(out_.temp_path(), cells);
    if (!damage.empty()) {
        if (folder_is_full(folder_)) return SaveResult::failure(write_failure(file_, ENOSPC));
        return SaveResult::failure("写入工作簿时出错（" + damage + "），" + file_.string() +
                                   " 未保存");
    }
    SaveResult done = out_.commit();
    if (done) {
        std::string first;
        for (const auto& s : sheets_)
            if (first.empty()) first = s.first_replaced_place();
        done.note = replaced_text_note(replaced_texts(), first);
    }
    return done;
}

std::string workbook_damage(const std::filesystem::path& file,
                            const std::vector<std::size_t>& cells) {
    return workbook_damage(file, cells, {});
}

std::string workbook_damage(const std::filesystem::path& file,
                            const std::vector<std::size_t>& cells,
                            const std::vector<std::string>& read_as_written) {
    int error = 0;
    std::unique_ptr<zip_t, decltype(&zip_discard)> archive(
        zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error), &zip_discard);
    if (!archive) return "写成的文件不是完整的工作簿";
    std::vector<bool> seen(cells.size(), false);
    bool workbook_part = false;
    std::string buffer(1 << 16, '\0');
    const zip_int64_t parts = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < parts; ++i) {
        const char* raw_name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
        if (!raw_name) return "写成的文件不是完整的工作簿";
        const std::string name = raw_name;
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> part(
            zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(i), 0), &zip_fclose);
        if (!part) return "“" + name + "”读不回来";
        XmlPartCheck shape;
        const bool checked = std::find(read_as_written.begin(), read_as_written.end(), name) !=
                             read_as_written.end();
        const bool xml = is_xml_part(name) && !checked;
        for (;;) {
            // The checksum is compared when the last byte is read.
            const zip_int64_t n = zip_fread(part.get(), buffer.data(), buffer.size());
            if (n < 0) return "“" + name + "”读不回来";
            if (n == 0) break;
            if (xml) shape.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        }
        if (xml && !shape.complete()) return "“" + name + "”不完整";
        if (name == "xl/workbook.xml") workbook_part = true;
        for (std::size_t s = 0; s < cells.size(); ++s) {
            if (name != "xl/worksheets/sheet" + std::to_string(s + 1) + ".xml") continue;
            seen[s] = true;
            if (!checked && shape.cells() != cells[s])
                return "“" + name + "”应有 " + std::to_string(cells[s]) + " 个单元格，只写成了 " +
                       std::to_string(shape.cells()) + " 个";
        }
    }
    if (!workbook_part) return "写成的文件缺少“xl/workbook.xml”";
    for (std::size_t s = 0; s < cells.size(); ++s)
        if (!seen[s]) return "写成的文件缺少第 " + std::to_string(s + 1) + " 个工作表";
    return "";
}

std::string replaced_text_note(std::size_t texts, const std::string& first_place) {
    if (texts == 0) return "";
    const std::string more = texts > 1 ? "等 " + std::to_string(texts) + " 个单元格" : "";
    return first_place + more + "含有工作簿无法保存的字符（控制字符或 U+FFFE、U+FFFF），已替换为空格或“�”";
}

}  // namespace sendrilo
