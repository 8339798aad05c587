#include "documents/cards_docx.h"

namespace sendrilo {

namespace {

constexpr char kFont[] = "宋体";

docx::RunFormat font(double pt, bool bold = false) {
    return docx::RunFormat{kFont, kFont, pt, bold, false};
}

}  // namespace

CardsDocx::CardsDocx(CardOffice office) : office_(std::move(office)) {
    document_.title = kCardTitle;
    document_.creator = "Sendrilo";
}

void CardsDocx::add(const HouseholdCard& card) {
    const std::vector<std::string> lines = card_lines(card, office_);
    // The title in a row of its own, the lines below it in one cell: one frame per card.
    docx::Table& table = document_.add_table(2, 1);
    table.centered = true;
    std::string body;
    for (std::size_t i = 1; i < lines.size(); ++i) body += (i > 1 ? "\n" : "") + lines[i];
    for (docx::Row& row : table.rows) row.keep_whole = true;
    table.rows[0].cells[0].paragraph.align = docx::Align::center;
    table.rows[0].cells[0].paragraph.add_run(lines[0], font(14, true));
    table.rows[1].cells[0].paragraph.add_run(body, font(10.5));
    document_.add_paragraph();
    ++cards_;
}

}  // namespace sendrilo
