#pragma once
// The household cards as a word-processing document, for an office that edits or prints them
// with its own word processor: 1, 2 or 4 framed cards to an A4 page, as in the PDF, each with its
// lines and its QR code.

#include <string>

#include "core/formula/household_cards.h"
#include "documents/docx_writer.h"
#include "documents/qr_code.h"

namespace sendrilo {

class CardsDocx {
  public:
    CardsDocx(CardOffice office, int per_page);
    void add(const HouseholdCard& card, const QrCode& qr);
    std::size_t cards() const { return cards_; }
    // Cards whose text held characters a document cannot hold (replaced), and the first one's
    // household record.
    std::size_t replaced_cards() const { return replaced_cards_; }
    std::size_t first_replaced() const { return first_replaced_; }
    std::string bytes() const { return document_.to_bytes(); }

  private:
    CardOffice office_;
    int per_page_;
    docx::Document document_;
    docx::Table* table_ = nullptr;  // the one table of the document, a cell per card
    std::size_t cards_ = 0;
    std::size_t replaced_cards_ = 0, first_replaced_ = 0;
};

}  // namespace sendrilo
