#pragma once
// The household cards as a word-processing document: each card a framed box of its lines, for an
// office that edits or prints them with its own word processor.

#include <string>

#include "core/formula/household_cards.h"
#include "documents/docx_writer.h"

namespace sendrilo {

class CardsDocx {
  public:
    explicit CardsDocx(CardOffice office);
    void add(const HouseholdCard& card);
    std::size_t cards() const { return cards_; }
    std::string bytes() const { return document_.to_bytes(); }

  private:
    CardOffice office_;
    docx::Document document_;
    std::size_t cards_ = 0;
};

}  // namespace sendrilo
