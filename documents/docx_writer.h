#pragma once
// A small writer of word-processing documents (.docx) with the program's own template: A4,
// Chinese-friendly fonts, and the styles the formula and help documents use.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace sendrilo::docx {

// Style ids of the template.
inline constexpr const char* kTitle = "Title";
inline constexpr const char* kHeading1 = "Heading1";
inline constexpr const char* kHeading2 = "Heading2";
inline constexpr const char* kHeader = "Header";
inline constexpr const char* kFooter = "Footer";
inline constexpr const char* kTableGrid = "TableGrid";

// 1 cm in twentieths of a point, rounded.
int cm_to_twips(double cm);

struct RunFormat {
    std::optional<std::string> font;       // ASCII and high-ANSI font
    std::optional<std::string> east_asia;  // East Asian font
    std::optional<double> size_pt;
    std::optional<bool> bold;  // unset: as the style says
    bool subscript = false;
};

// A picture of the document (Document::add_picture) shown in the line, at this size.
struct PictureRef {
    std::size_t picture = 0;
    double width_cm = 0, height_cm = 0;
};

struct Run {
    // "\n" (or "\r\n", "\r") becomes a line break, "\t" a tab.
    std::string text;
    RunFormat format;
    bool page_number = false;  // a PAGE field instead of the text
    std::optional<PictureRef> picture;  // the picture instead of the text; each shown once
};

enum class Align { unset, left, center, right, both };

struct Paragraph {
    std::string style;  // empty: Normal
    Align align = Align::unset;
    std::optional<double> first_line_indent_cm;
    std::optional<double> left_indent_cm;
    std::optional<double> hanging_indent_cm;
    std::vector<Run> runs;

    Run& add_run(std::string text, RunFormat format = {});
};

struct Cell {
    Paragraph paragraph;
    bool vertical_center = false;
};

struct Row {
    std::optional<double> height_cm;  // exact value, no height rule
    bool keep_whole = false;          // never split across a page break
    bool repeat_as_header = false;    // shown again at the top of each page the table reaches
    std::vector<Cell> cells;
};

struct Table {
    std::string style = kTableGrid;
    bool centered = false;
    bool autofit = true;
    std::vector<int> grid_twips;  // one per column
    std::vector<Row> rows;

    // Appends a row of empty cells, one per grid column.
    Row& add_row();
};

using Block = std::variant<Paragraph, Table>;

// Width of the text block between the margins.
int text_block_twips();

// Parts of a batch's documents compressed once: a part that comes out the same in two documents
// in a row (styles, settings, header, …) is kept compressed and copied into the next ones as it
// is. One per batch of documents, used by one thread at a time.
class PartCache {
  public:
    PartCache();
    PartCache(const PartCache&) = delete;
    PartCache& operator=(const PartCache&) = delete;
    ~PartCache();
    struct Last;  // the writer's own

  private:
    friend class Document;
    std::map<std::string, std::unique_ptr<Last>> parts_;
};

class Document {
  public:
    std::optional<Paragraph> header;
    std::optional<Paragraph> footer;
    std::string title;    // document properties
    std::string creator;  // document properties

    Paragraph& add_paragraph(std::string style = {});
    // Level 0 is the title; 1 and 2 the heading styles.
    Paragraph& add_heading(const std::string& text, int level);
    // `rows` rows of `cols` empty cells, columns of equal width across the text block.
    Table& add_table(int rows, int cols, std::string style = kTableGrid);

    const std::vector<Block>& blocks() const { return blocks_; }
    // A PNG picture kept in the package; its number for a run's PictureRef.
    std::size_t add_picture(std::string png);

    // The whole package as bytes; with a cache, the parts it keeps compressed are copied.
    std::string to_bytes(PartCache* cache = nullptr) const;

  private:
    std::vector<Block> blocks_;
    std::vector<std::string> pictures_;
};

}  // namespace sendrilo::docx
