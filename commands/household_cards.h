#pragma once
// 一户一卡 as one flow for the window and the command line: the cards of the chosen households
// into a PDF (drawn by the front end's sink), a .docx and a CSV of short messages. The cards'
// texts and QR codes are made on a second thread while the sink draws the ones before.

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/databank/app_state.h"
#include "core/databank/file_write.h"
#include "core/formula/household_cards.h"
#include "documents/qr_code.h"

namespace sendrilo {

// A card with its text and QR code made ahead.
struct PreparedCard {
    HouseholdCard card;
    std::string text;  // card_text: what the QR code holds
    QrCode qr;
};
PreparedCard prepare_card(const HouseholdCard& card, const CardOffice& office);

// Where cards are drawn page by page (the PDF).
class CardSink {
  public:
    virtual ~CardSink() = default;
    virtual void add(const PreparedCard& card) = 0;
    // "" when every card was written, else why not.
    virtual std::string finish() = 0;
};

struct CardTargets {
    CardSink* pdf = nullptr;                     // none: no PDF
    std::optional<std::filesystem::path> docx;   // the cards as a word-processing document
    std::optional<std::filesystem::path> sms;    // the CSV of phone and text
    int per_page = 4;
    CardOffice office;
};

struct CardsResult {
    CardTally tally;
    std::vector<CardRefusal> refused;  // in the order asked for
    std::size_t sms_rows = 0;          // households with a phone number
    std::size_t pages = 0;
    std::size_t docx_replaced = 0;        // cards whose text the .docx had to replace characters in
    std::size_t docx_first_replaced = 0;  // the first one's household record
    std::string pdf_failure, docx_failure, sms_failure;  // "" when written (or not asked for)
    bool ok() const {
        return pdf_failure.empty() && docx_failure.empty() && sms_failure.empty();
    }
};

// Called with the households done and the total; false cancels (nothing is then kept).
using CardProgress = std::function<bool(std::size_t done, std::size_t total)>;

CardsResult write_household_cards(const BankContent& bank, const CardRequest& request,
                                  const CardTargets& targets, const CardProgress& progress = {});

// The end summary for the user.
std::string cards_result_text(const CardsResult& result, const CardTargets& targets);

// One CSV row: phone, text, quoted where needed.
std::string sms_csv_row(const std::string& phone, const std::string& text);

// The office's lines on the cards, kept in the data folder ("建议卡设置.txt").
// A file that does not read gives the defaults, and `problem` says so.
CardOffice load_card_office(const std::filesystem::path& data_folder, std::string* problem = nullptr);
SaveResult save_card_office(const std::filesystem::path& data_folder, const CardOffice& office);
// The day the data bank was last saved, "20270103": with the record number it finds the record
// again in that data bank or its backups.
std::string card_bank_date(const AppState& state);
// The office with the day's date where it names none.
CardOffice dated(CardOffice office, std::time_t now);

}  // namespace sendrilo
