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
    // One framed cell per card, kept whole on one page: the title, then the lines.
    docx::Table& table = document_.add_table(1, 1);
    table.centered = true;
    std::string body;
    for (std::size_t i = 1; i < lines.size(); ++i) body += "\n" + lines[i];
    table.rows[0].keep_whole = true;
    docx::Paragraph& p = table.rows[0].cells[0].paragraph;
    p.add_run(lines[0], font(14, true));
    p.add_run(body, font(10.5));
    document_.add_paragraph();
    ++cards_;
}

}  // namespace sendrilo
