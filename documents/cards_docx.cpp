#include "documents/cards_docx.h"

#include "core/model/utf8.h"

namespace sendrilo {

namespace {

constexpr char kFont[] = "宋体";

docx::RunFormat font(double pt, bool bold = false) {
    return docx::RunFormat{kFont, kFont, pt, bold, false};
}

// The text block of the template's A4 page is 24.6 cm high: half of it, less a little for the
// rounding of the rows, holds a card of a 2- or 4-card page.
constexpr double kHalfPageCm = 12.1;

struct Sizes {
    double title_pt, body_pt, qr_cm;
};

Sizes sizes(int per_page) {
    if (per_page == 1) return {16, 12, 4.0};
    if (per_page == 2) return {14, 10.5, 3.2};
    return {12, 9, 2.6};  // at four to a page, nothing under 9 pt
}

}  // namespace

CardsDocx::CardsDocx(CardOffice office, int per_page)
    : office_(std::move(office)), per_page_(per_page == 1 || per_page == 2 ? per_page : 4) {
    document_.title = kCardTitle;
    document_.creator = "Sendrilo";
    table_ = &document_.add_table(0, per_page_ == 4 ? 2 : 1);
    table_->centered = true;
    table_->autofit = false;
}

void CardsDocx::add(const HouseholdCard& card, const QrCode& qr) {
    const std::vector<std::string> lines = card_lines(card, office_);
    bool replaced = false;
    for (const std::string& line : lines) {
        bool r = false;
        xml_safe_text(line, &r);
        replaced = replaced || r;
    }
    if (replaced && replaced_cards_++ == 0) first_replaced_ = card.index;
    const Sizes s = sizes(per_page_);
    const bool second = per_page_ == 4 && cards_ % 2 == 1;
    if (!second) {
        docx::Row& row = table_->add_row();
        row.height_cm = per_page_ == 1 ? 2 * kHalfPageCm : kHalfPageCm;
        row.keep_whole = true;
    }
    docx::Paragraph& p = table_->rows.back().cells[second ? 1 : 0].paragraph;
    std::string body;
    for (std::size_t i = 1; i < lines.size(); ++i) body += "\n" + lines[i];
    p.add_run(lines[0], font(s.title_pt, true));
    p.add_run(body + "\n", font(s.body_pt));
    // The code that gives a phone the card's text, under the lines.
    docx::Run& picture = p.add_run("");
    picture.picture = docx::PictureRef{document_.add_picture(qr_png(qr)), s.qr_cm, s.qr_cm};
    ++cards_;
}

}  // namespace sendrilo
