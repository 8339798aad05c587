#include "documents/workbook_file.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <cctype>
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

// Follows an XML part fed piece by piece and holds it to the strict form the library writes:
// one root, every end tag matching its start tag, attributes as name="value" apart by blanks,
// references whole, no bare '>' in text. A part cut short or missing any piece fails here or
// loses cells (<c>), which are counted.
class XmlShape {
  public:
    void feed(std::string_view bytes) {
        for (char ch : bytes)
            if (ok_) step(static_cast<unsigned char>(ch));
    }
    bool complete() const { return ok_ && state_ == kText && open_.empty() && roots_ == 1; }
    std::size_t cells() const { return cells_; }

  private:
    enum State {
        kText, kReference, kOpen, kInstruction, kInstructionEnd, kDeclaration, kName, kAfterName,
        kAttributeName, kBeforeEquals, kBeforeValue, kValue, kAfterValue, kSelfClosing, kEndName,
        kAfterEndName
    };
    static bool blank(unsigned ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }
    static bool name_start(unsigned ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_' || ch == ':' ||
               ch >= 0x80;
    }
    static bool name_char(unsigned ch) {
        return name_start(ch) || (ch >= '0' && ch <= '9') || ch == '-' || ch == '.';
    }
    void fail() { ok_ = false; }
    void start_tag(bool closed) {
        if (open_.empty() && roots_ > 0) return fail();
        if (name_ == "c") ++cells_;
        if (closed) {
            if (open_.empty()) ++roots_;
        } else {
            open_.push_back(name_);
        }
        state_ = kText;
    }
    void end_tag() {
        if (open_.empty() || open_.back() != name_) return fail();
        open_.pop_back();
        if (open_.empty()) ++roots_;
        state_ = kText;
    }
    void end_reference() {
        const bool known = reference_ == "amp" || reference_ == "lt" || reference_ == "gt" ||
                           reference_ == "quot" || reference_ == "apos";
        bool number = reference_.size() > 1 && reference_[0] == '#';
        for (std::size_t i = 1; number && i < reference_.size(); ++i)
            number = std::isxdigit(static_cast<unsigned char>(reference_[i])) ||
                     (i == 1 && reference_[i] == 'x');
        if (!known && !number) return fail();
        state_ = after_reference_;
    }
    void step(unsigned ch) {
        switch (state_) {
            case kText:
                if (ch == '<') {
                    state_ = kOpen;
                } else if (ch == '&') {
                    reference_.clear(), after_reference_ = kText, state_ = kReference;
                } else if (ch == '>' || (open_.empty() && !blank(ch))) {
                    fail();
                }
                return;
            case kReference:
                if (ch == ';')
                    end_reference();
                else if (name_char(ch) || ch == '#')
                    reference_ += static_cast<char>(ch);
                else
                    fail();
                return;
            case kOpen:
                name_.clear();
                if (ch == '?')
                    state_ = kInstruction;
                else if (ch == '!')
                    state_ = kDeclaration;
                else if (ch == '/')
                    state_ = kEndName;
                else if (name_start(ch))
                    name_ += static_cast<char>(ch), state_ = kName;
                else
                    fail();
                return;
            case kInstruction:
                if (ch == '?') state_ = kInstructionEnd;
                return;
            case kInstructionEnd:
                state_ = ch == '>' ? kText : ch == '?' ? kInstructionEnd : kInstruction;
                return;
            case kDeclaration:
                if (ch == '>') state_ = kText;
                return;
            case kName:
                if (name_char(ch))
                    name_ += static_cast<char>(ch);
                else if (blank(ch))
                    state_ = kAfterName;
                else if (ch == '/')
                    state_ = kSelfClosing;
                else if (ch == '>')
                    start_tag(false);
                else
                    fail();
                return;
            case kAfterName:
                if (blank(ch)) return;
                if (name_start(ch))
                    state_ = kAttributeName;
                else if (ch == '/')
                    state_ = kSelfClosing;
                else if (ch == '>')
                    start_tag(false);
                else
                    fail();
                return;
            case kAttributeName:
                if (name_char(ch)) return;
                if (ch == '=')
                    state_ = kBeforeValue;
                else if (blank(ch))
                    state_ = kBeforeEquals;
                else
                    fail();
                return;
            case kBeforeEquals:
                if (ch == '=')
                    state_ = kBeforeValue;
                else if (!blank(ch))
                    fail();
                return;
            case kBeforeValue:
                if (ch == '"' || ch == '\'')
                    quote_ = static_cast<char>(ch), state_ = kValue;
                else if (!blank(ch))
                    fail();
                return;
            case kValue:
                if (ch == static_cast<unsigned char>(quote_))
                    state_ = kAfterValue;
                else if (ch == '&')
                    reference_.clear(), after_reference_ = kValue, state_ = kReference;
                else if (ch == '<')
                    fail();
                return;
            case kAfterValue:
                if (blank(ch))
                    state_ = kAfterName;
                else if (ch == '/')
                    state_ = kSelfClosing;
                else if (ch == '>')
                    start_tag(false);
                else
                    fail();
                return;
            case kSelfClosing:
                if (ch == '>')
                    start_tag(true);
                else
                    fail();
                return;
            case kEndName:
                if (name_char(ch) && (!name_.empty() || name_start(ch)))
                    name_ += static_cast<char>(ch);
                else if (ch == '>' && !name_.empty())
                    end_tag();
                else if (blank(ch) && !name_.empty())
                    state_ = kAfterEndName;
                else
                    fail();
                return;
            case kAfterEndName:
                if (ch == '>')
                    end_tag();
                else if (!blank(ch))
                    fail();
                return;
        }
    }

    State state_ = kText, after_reference_ = kText;
    std::string name_, reference_;
    std::vector<std::string> open_;
    char quote_ = '"';
    bool ok_ = true;
    std::size_t roots_ = 0, cells_ = 0;
};

bool is_xml_part(std::string_view name) {
    auto ends = [&](std::string_view end) {
        return name.size() >= end.size() && name.substr(name.size() - end.size()) == end;
    };
    return ends(".xml") || ends(".rels");
}

}  // namespace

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
    if (replaced) ++replaced_;
    count(worksheet_write_string(sheet_, row, static_cast<lxw_col_t>(col), cell.c_str(), f));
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
    return sheets_.emplace_back(sheet, &first_error_);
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
    return out_.commit();
}

std::string workbook_damage(const std::filesystem::path& file,
                            const std::vector<std::size_t>& cells) {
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
        XmlShape shape;
        const bool xml = is_xml_part(name);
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
            if (shape.cells() != cells[s])
                return "“" + name + "”应有 " + std::to_string(cells[s]) + " 个单元格，只写成了 " +
                       std::to_string(shape.cells()) + " 个";
        }
    }
    if (!workbook_part) return "写成的文件缺少“xl/workbook.xml”";
    for (std::size_t s = 0; s < cells.size(); ++s)
        if (!seen[s]) return "写成的文件缺少第 " + std::to_string(s + 1) + " 个工作表";
    return "";
}

std::string replaced_text_note(std::size_t texts) {
    if (texts == 0) return "";
    return std::to_string(texts) + " 个单元格含有工作簿无法保存的字符，已替换为空格或“�”。";
}

}  // namespace sendrilo
