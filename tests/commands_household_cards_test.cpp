// The cards' flow: a cancelled run leaves no file behind, the pages a sink is given are the
// cards in the order asked for, and the short messages' CSV quotes what needs quoting.

#include <gtest/gtest.h>

#include <filesystem>

#include "commands/household_cards.h"
#include "core/databank/file_write.h"
#include "temp_folder.h"

using namespace sendrilo;
namespace fs = std::filesystem;

namespace {

// Appends n made-up households after the plots the seed bank already holds. Each takes its six
// place fields from record 0 and gets no soil results; i = 7 gives plot 7号地, holder 农户7 and phone
// 1387.
Json bank_with_households(int n) {
    Json b = *json_parse(
        *read_file(fs::path(SENDRILO_SOURCE_DIR) / "assets" / "data_bank_施肥(begin).txt"));
    Json& records = b["土壤养分"];
    const Json sample = records[0];
    for (int i = 0; i < n; ++i) {
        Json h = Json::object();
        for (const char* key : {"省", "市", "县", "乡", "村", "屯"}) h[key] = sample[key];
        h["地块"] = std::to_string(i) + "号地";
        h["户主"] = "农户" + std::to_string(i);
        h["联系电话"] = "138" + std::to_string(i);
        records.push_back(h);
    }
    return b;
}

// Stands in for the PDF: it notes each card's record index in the order received, and whether
// finish() was reached, which tells a completed run from a cancelled one.
struct Pages : CardSink {
    std::vector<std::size_t> cards;
    bool finished = false;
    void add(const PreparedCard& card) override { cards.push_back(card.card.index); }
    std::string finish() override {
        finished = true;
        return "";
    }
};

// Asks for a card for each record, in bank order. The lambda keeps a reference to the bank, so the
// bank must outlive the request.
CardRequest all_of(const BankContent& bank) {
    CardRequest r;
    for (std::size_t i = 0; i < bank.records->size(); ++i) r.positions.push_back(i);
    r.request_for = [&bank](const SoilRecord& record) {
        FormulaRequest f;
        f.目标产量 = 450;
        // Crop and nutrient contents stay at the FormulaRequest defaults; the record affects the
        // choice through choice_soil.
        f.choice = 默认肥料(bank, f.作物, f.养分含量, choice_soil(bank, f.作物, record));
        return f;
    };
    return r;
}

}  // namespace

TEST(HouseholdCardsFlow, CancelledLeavesNoFileAndAFinishedRunHandsEveryCardInOrder) {
    const BankContent bank = bank_content(bank_with_households(300));
    const sendrilo::testing::TempFolder temp;
    Pages pages;
    CardTargets targets;
    targets.pdf = &pages;
    targets.docx = temp.path() / "卡.docx";
    targets.sms = temp.path() / "短信.csv";
    targets.office = CardOffice{"县农技站", "1234567", "2027年3月1日"};
    const CardRequest request = all_of(bank);

    // The callback returns false from done = 20 on, well short of the 300 households, so the run
    // is stopped partway.
    const CardsResult cancelled = write_household_cards(
        bank, request, targets, [](std::size_t done, std::size_t) { return done < 20; });
    EXPECT_TRUE(cancelled.tally.cancelled);
    EXPECT_FALSE(pages.finished);
    EXPECT_TRUE(fs::is_empty(temp.path()));
    EXPECT_NE(cards_result_text(cancelled, targets).find("已取消，没有写入任何文件。"),
              std::string::npos);

    // The cancelled run may already have handed over some cards, which would spoil the order check
    // below.
    pages.cards.clear();
    const CardsResult done = write_household_cards(bank, request, targets);
    EXPECT_TRUE(done.ok());
    EXPECT_TRUE(pages.finished);
    EXPECT_EQ(pages.cards, request.positions);  // the seed's plots all tested, then the households
    // Matches the 300 households added, although the seed's plots got cards too.
    EXPECT_EQ(done.sms_rows, 300u);
    EXPECT_TRUE(fs::exists(*targets.docx));
}

TEST(HouseholdCardsFlow, CharactersTheDocxCannotHoldAreReplacedAndSaid) {
    Json raw = bank_with_households(3);
    // Zero-based position of the second of the three added households; the message counts from
    // one, hence first + 1 below.
    const std::size_t first = raw["土壤养分"].size() - 2;
    // U+FFFF here and the control character 0x1B below are both outside what XML 1.0 allows.
    raw["土壤养分"][first]["户主"] = "王\xEF\xBF\xBF五";
    raw["土壤养分"][first + 1]["户主"] = "赵\x1b六";
    const BankContent bank = bank_content(raw);
    const sendrilo::testing::TempFolder temp;
    CardTargets targets;
    targets.docx = temp.path() / "卡.docx";
    const CardsResult done = write_household_cards(bank, all_of(bank), targets);
    ASSERT_TRUE(done.ok());
    EXPECT_EQ(done.docx_replaced, 2u);
    EXPECT_NE(cards_result_text(done, targets)
                  .find("第 " + std::to_string(first + 1) + " 条记录的建议卡等 2 张含有文档无法保存的字符"),
              std::string::npos)
        << cards_result_text(done, targets);
}

// A field with a comma or quote is wrapped in quotes and its inner quotes are doubled, so a,b "c"
// becomes "a,b ""c""". Rows end in CRLF.
TEST(HouseholdCardsFlow, SmsRowsQuoteCommasAndQuotes) {
    EXPECT_EQ(sms_csv_row("138", "每亩施尿素20斤"), "138,每亩施尿素20斤\r\n");
    EXPECT_EQ(sms_csv_row("138", "a,b \"c\""), "138,\"a,b \"\"c\"\"\"\r\n");
}
