#pragma once
// A one-sheet workbook written as a stream, for tables of a million rows: the sheet's XML is made
// row by row straight into the archive, compressed in blocks on worker threads and written in
// order, so memory stays flat and the sheet never goes through a temporary file. Texts of the
// columns marked shared are kept once (shared strings); other texts are written in the cell.
// Like WorkbookFile it writes into the atomic writer's temporary file beside the target, and the
// finished file passes workbook_damage() before it replaces the old one.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/databank/file_write.h"

namespace sendrilo {

class StreamedWorkbook {
  public:
    // `shared_columns`: the 0-based columns whose texts go to the shared strings.
    StreamedWorkbook(const std::filesystem::path& file, const std::string& sheet_name,
                     std::size_t rows, std::size_t columns,
                     std::vector<std::size_t> shared_columns = {});
    ~StreamedWorkbook();
    StreamedWorkbook(const StreamedWorkbook&) = delete;
    StreamedWorkbook& operator=(const StreamedWorkbook&) = delete;

    // Rows one after the other from 0, cells of a row left to right.
    void begin_row();
    void end_row();
    // An empty text writes nothing; characters a cell cannot hold are replaced (counted).
    void text(std::size_t col, const std::string& s);
    // A value that is not finite writes nothing.
    void number(std::size_t col, double v);
    void boolean(std::size_t col, bool v);

    std::size_t cells() const;
    std::size_t replaced_texts() const;

    // Finishes the archive, checks the finished file and puts it in place; otherwise the
    // reason, and the old file is untouched.
    SaveResult finish();
    // Drops what was written; the old file is untouched.
    void abandon();

  private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace sendrilo
