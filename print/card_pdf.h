#pragma once
// The household cards drawn with Qt: 1, 2 or 4 to an A4 page, written to PDF page by page, and a
// page as a picture for the preview. Needs a QGuiApplication (the fonts).

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commands/household_cards.h"

class QImage;
class QPainter;
class QRectF;

namespace sendrilo {

// Cards per page the user may choose.
bool valid_cards_per_page(int per_page);

// How a card was drawn: its text size in points (at four to a page) and whether all of it fit.
struct CardFit {
    double pt = 0;
    bool fits = false;
};
// Draws one card into `cell` (device units, `mm` of them to the millimetre).
CardFit draw_card(QPainter& painter, const QRectF& cell, double mm, const PreparedCard& card,
               const CardOffice& office, int per_page);

// Writes cards to a PDF: a page is drawn as soon as it is full.
class CardPdfWriter : public CardSink {
  public:
    CardPdfWriter(const std::filesystem::path& file, int per_page, CardOffice office);
    ~CardPdfWriter();
    CardPdfWriter(const CardPdfWriter&) = delete;
    CardPdfWriter& operator=(const CardPdfWriter&) = delete;

    // "" when the file could be opened, else why not.
    const std::string& error() const;
    void add(const PreparedCard& card) override;
    // Ends the document; "" on success, else why it failed.
    std::string finish() override;
    std::size_t pages() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The first page of these cards as a picture, `width` pixels wide.
QImage card_page_image(const std::vector<PreparedCard>& cards, int per_page,
                       const CardOffice& office, int width);

}  // namespace sendrilo
