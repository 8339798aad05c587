#pragma once
// Every workbook the program writes goes through WorkbookFile: the library writes into the atomic
// writer's temporary file and keeps its own temporary files in the same folder (not in the
// system's temp folder, which may be small or full); every call's error is kept; and the finished
// file is read back (each part unzipped with its checksum, each XML part a complete tree, each
// sheet holding every cell written to it) before it replaces the old one. The library's failure
// notes are in English on stderr; they are held back and the reason comes back in Chinese,
// naming the file that was not saved.

#include <xlsxwriter.h>

#include <cstddef>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/databank/file_write.h"

struct _xmlParserCtxt;  // libxml2's parser context

namespace sendrilo {

// One sheet; cells written through it are counted for the check of the finished file.
class WorkbookSheet {
  public:
    WorkbookSheet(std::string name, lxw_worksheet* sheet, lxw_error* first_error)
        : name_(std::move(name)), sheet_(sheet), first_error_(first_error) {}
    lxw_worksheet* raw() const { return sheet_; }
    // Keeps the first error of a call made on the raw sheet or its workbook.
    void check(lxw_error e);
    // An empty text writes nothing; characters a cell cannot hold are replaced (counted).
    void text(lxw_row_t row, std::size_t col, const std::string& s, lxw_format* f = nullptr);
    // A value that is not finite writes nothing.
    void number(lxw_row_t row, std::size_t col, double v, lxw_format* f = nullptr);
    void boolean(lxw_row_t row, std::size_t col, bool v, lxw_format* f = nullptr);
    // Texts written to this row name their columns where a replacement is said.
    void header_row(lxw_row_t row) { header_row_ = row; }
    std::size_t cells() const { return cells_; }
    std::size_t replaced_texts() const { return replaced_; }
    // Where the first replacement is, as a person finds it in the sheet: "“表”第 5 行“户主”列"
    // ("第 5 行 E 列" without a header); "" when none was made.
    std::string first_replaced_place() const;

  private:
    void count(lxw_error e);
    std::string name_;
    lxw_worksheet* sheet_;
    lxw_error* first_error_;
    std::size_t cells_ = 0, replaced_ = 0;
    std::optional<lxw_row_t> header_row_;
    std::map<std::size_t, std::string> headers_;
    std::optional<std::pair<lxw_row_t, std::size_t>> first_replaced_;
};

class WorkbookFile {
  public:
    // `constant_memory`: rows go to disk as they are written (written in order, one pass).
    WorkbookFile(const std::filesystem::path& file, bool constant_memory);
    ~WorkbookFile();
    WorkbookFile(const WorkbookFile&) = delete;
    WorkbookFile& operator=(const WorkbookFile&) = delete;

    // Null when the workbook could not be started; finish() then says why.
    lxw_workbook* book() const { return book_; }
    // A new sheet (its raw sheet is null when it could not be added; finish() then fails).
    WorkbookSheet& add_sheet(const std::string& name);
    void check(lxw_error e);
    // Texts in which a character was replaced, over all sheets.
    std::size_t replaced_texts() const;

    // Closes the workbook, checks the finished file and puts it in place, its note saying what
    // was replaced; otherwise the reason, and the old file is untouched.
    SaveResult finish();
    // Closes the workbook and drops it; the old file is untouched.
    void abandon();

  private:
    std::filesystem::path file_;
    std::string folder_;
    OutputFolderUse use_;  // before out_: what a killed run left goes before ours is made
    AtomicFile out_;
    lxw_workbook* book_ = nullptr;
    lxw_error first_error_ = LXW_NO_ERROR;
    std::deque<WorkbookSheet> sheets_;
};

// The check's reading of one XML part, fed piece by piece to libxml2's push parser, which holds
// it to well-formed XML in flat memory at any size, counting its cells (<c>): a part cut short or
// missing any piece fails here or loses cells.
class XmlPartCheck {
  public:
    XmlPartCheck();
    ~XmlPartCheck();
    XmlPartCheck(const XmlPartCheck&) = delete;
    XmlPartCheck& operator=(const XmlPartCheck&) = delete;
    void feed(std::string_view bytes);
    bool complete();
    std::size_t cells() const { return cells_; }

  private:
    static void start(void* self, const unsigned char* name, const unsigned char*,
                      const unsigned char*, int, const unsigned char**, int, int,
                      const unsigned char**);
    ::_xmlParserCtxt* context_ = nullptr;
    bool ok_ = false;
    std::size_t cells_ = 0;
};

// The check of a finished workbook: "" when every part reads back whole and sheet i (in the
// order added) holds `cells[i]` cells; otherwise what is wrong, in Chinese.
std::string workbook_damage(const std::filesystem::path& file,
                            const std::vector<std::size_t>& cells);
// The same for a writer that ran the parts named in `read_as_written` through XmlPartCheck on
// the very bytes it compressed, with their cells counted there: those parts are read back with
// their checksums (bytes that pass it are the bytes checked), and need not be parsed again.
std::string workbook_damage(const std::filesystem::path& file,
                            const std::vector<std::size_t>& cells,
                            const std::vector<std::string>& read_as_written);

// A cell as a person finds it in the sheet: "“表”第 5 行“户主”列", or "“表”第 5 行 E 列" when its
// column has no header. `row` and `col` from 0.
std::string cell_place(const std::string& sheet, std::size_t row, std::size_t col,
                       const std::string& header = "");
// Said after a written workbook when characters were replaced, naming where the first is; ""
// when none were.
std::string replaced_text_note(std::size_t texts, const std::string& first_place);

}  // namespace sendrilo
