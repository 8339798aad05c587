/*
 * Follows a fertiliser's price from typed text or a price file into the data bank and back out,
 * then through saving and restoring. A price belongs to a name within one content type and is kept
 * under 单价 in that fertiliser's entry. Three outcomes stay apart throughout: a number, which may
 * be 0; no price, given as nullopt; and a refusal, given as an error text, where an empty text
 * means success. The last test runs on real files in a temporary folder, the others on the
 * engine's bank in memory.
 */
#include "commands/price_edit.h"
#include "core/formula/fertilizer_price.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "bank_testing.h"
#include "commands/bank_catalogue.h"
#include "core/databank/startup.h"
#include "core/model/nutrient_text.h"
#include "core/presenters/fertilizer_choice.h"
#include "engine_fixture.h"
#include "temp_folder.h"

using namespace sendrilo;
using sendrilo::testing::Engine;
namespace fs = std::filesystem;

TEST(FertilizerPrice, TypedPricesAreNumbersNotBelowZeroOrEmpty) {
    struct Case {
        const char* text;
        bool ok;
        std::optional<double> price;
    };
    // Blank text is accepted and means no price, while 0 is a price. The refused ones include nan
    // and inf, which number parsers commonly accept, 1e400, which is too large for a double, and
    // 3元 and 2,5, where text is left over after the number.
    const Case cases[] = {
        {"", true, std::nullopt}, {"   ", true, std::nullopt},
        {"3.2", true, 3.2},       {" 2 ", true, 2.0},
        {"0", true, 0.0},         {"-0", true, 0.0},
        {"1e3", true, 1000.0},    {"abc", false, {}},
        {"-1", false, {}},        {"-0.01", false, {}},
        {"nan", false, {}},       {"inf", false, {}},
        {"1e400", false, {}},     {"3元", false, {}},
        {"2,5", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        PriceText p = read_price(c.text);
        EXPECT_EQ(p.ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(p.price, c.price);
            if (p.price) {
                // -0.0 compares equal to 0.0, so the comparison above cannot tell whether the sign
                // was dropped.
                EXPECT_FALSE(std::signbit(*p.price));
            }
        } else {
            EXPECT_NE(p.error.find("不小于0的数字"), std::string::npos) << p.error;
        }
    }
}

TEST(FertilizerPrice, SetAndRemoveOnlyWhatTheCatalogueHolds) {
    Engine e;
    // Cleared first, so that the flag read below tells of the calls in this test alone.
    set_changed(e.state, false);
    const std::string before = json_dump(e.bank());

    // Refusals leave the data bank as it was.
    EXPECT_NE(set_fertilizer_price(e.state, "百分比(%)", "金坷垃", 3.0), "");
    EXPECT_NE(set_fertilizer_price(e.state, "千克/吨", "尿素", 3.0), "");
    // Neither refusal may leave an empty entry for 金坷垃 or a new 千克/吨 catalogue behind.
    EXPECT_EQ(json_dump(e.bank()), before);
    EXPECT_FALSE(e.state.bank.changed());

    ASSERT_EQ(set_fertilizer_price(e.state, "百分比(%)", "尿素", 2.6), "");
    EXPECT_TRUE(e.state.bank.changed());
    EXPECT_EQ(fertilizer_price(e.state.bank.content(), "百分比(%)", "尿素"), 2.6);
    EXPECT_EQ(price_text(e.state.bank.content(), "百分比(%)", "尿素"), "2.6");
    // The key comes last; the liquid catalogue's 磷酸脲 is another fertiliser.
    EXPECT_EQ(std::prev(e.catalogue()["尿素"].end()).key(), "单价");
    EXPECT_EQ(fertilizer_price(e.state.bank.content(), "克/升", "磷酸脲"), std::nullopt);

    // Storing the same price again is no change.
    set_changed(e.state, false);
    ASSERT_EQ(set_fertilizer_price(e.state, "百分比(%)", "尿素", 2.6), "");
    EXPECT_FALSE(e.state.bank.changed());

    ASSERT_EQ(set_fertilizer_price(e.state, "百分比(%)", "尿素", std::nullopt), "");
    // Equal to the dump taken before the first price, so removal takes the key out instead of
    // leaving a null under it.
    EXPECT_EQ(json_dump(e.bank()), before);
    EXPECT_TRUE(e.state.bank.changed());

    // A hand-edited file's unusable value counts as no price.
    e.catalogue()["硫酸钾"]["单价"] = -3.0;
    // A JSON string is not read as a price, even though the same characters typed by the user
    // would be.
    e.catalogue()["氯化钾"]["单价"] = "3.0";
    EXPECT_EQ(fertilizer_price(e.state.bank.content(), "百分比(%)", "硫酸钾"), std::nullopt);
    EXPECT_EQ(fertilizer_price(e.state.bank.content(), "百分比(%)", "氯化钾"), std::nullopt);
    EXPECT_EQ(price_label("克/升"), "单价(元/L)");
    EXPECT_EQ(price_label("百分比(%)"), "单价(元/㎏)");
}

TEST(FertilizerPrice, PriceFileStoresKnownNamesAndRefusesBadValuesWhole) {
    Engine e;
    const std::string before = json_dump(e.bank());
    // Each row is its number in the file, the name, the price as text and the content type. Row 1
    // is good, yet nothing of it may be stored once row 2 is refused, so the whole list has to be
    // checked before the first write.
    PriceImport bad = import_prices(e.state, {{1, "尿素", "2.5", ""}, {2, "氯化钾", "abc", ""}});
    EXPECT_NE(bad.error.find("第2行（氯化钾）"), std::string::npos) << bad.error;
    EXPECT_EQ(json_dump(e.bank()), before);
    // A list whose single row has no price is an error, not a removal; a removal is written as
    // "-", as in row 5 below.
    PriceImport empty = import_prices(e.state, {{1, "尿素", "", ""}});
    EXPECT_NE(empty.error, "");

    // Gives row 5 of the next list a price to remove.
    e.catalogue()["硫酸钾"]["单价"] = 4.0;
    // Rows 1, 2 and 5 are stored, the removal counting as one, which makes 3. An empty content
    // type means 百分比(%), so 液体钾肥 is found in row 2 but not in row 4. Unknown names do not stop the
    // import; they are listed in file order with the type they were looked up in.
    PriceImport r = import_prices(e.state, {{1, "尿素", "2.5", ""},
                                            {2, "液体钾肥", "6", "克/升"},
                                            {3, "金坷垃", "9", ""},
                                            {4, "液体钾肥", "6", ""},
                                            {5, "硫酸钾", "-", "百分比(%)"}});
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.stored, 3u);
    EXPECT_EQ(r.not_found,
              (std::vector<std::string>{"金坷垃（百分比(%)）", "液体钾肥（百分比(%)）"}));
    EXPECT_EQ(fertilizer_price(e.state.bank.content(), "百分比(%)", "尿素"), 2.5);
    EXPECT_EQ(fertilizer_price(e.state.bank.content(), "克/升", "液体钾肥"), 6.0);
    EXPECT_EQ(fertilizer_price(e.state.bank.content(), "百分比(%)", "硫酸钾"), std::nullopt);

    // Unpriced fertilisers are listed too: 硫酸钾, whose price was just removed, still counts towards
    // the size. The percent catalogue comes first, the liquid one after it.
    auto list = price_list(e.state.bank.content());
    ASSERT_EQ(list.size(), e.catalogue().size() + e.catalogue("克/升").size());
    EXPECT_EQ(list.front().name, "尿素");
    EXPECT_EQ(list.front().price, 2.5);
    EXPECT_EQ(list.back().content_type, "克/升");
}

// The price rides along with every other key: content edits, the classification, saving,
// loading, backups and restores.
TEST(FertilizerPrice, PricesSurviveEditsSavesBackupsAndRestores) {
    const sendrilo::testing::TempFolder tmp;
    const fs::path& root = tmp.path();
    StartupOptions options;
    options.home = root / "home";
    options.working_folder = root / "wd";
    fs::create_directories(options.working_folder);
    // The bank has to be in the working folder before start_up runs, which loads it from there.
    ASSERT_TRUE(write_file_atomic(options.working_folder / "data_bank_施肥(begin).txt",
                                  json_dump(sendrilo::testing::engine_bank())));

    AppState state;
    start_up(state, options);
    ASSERT_EQ(set_fertilizer_price(state, "百分比(%)", "尿素", 2.6), "");
    ASSERT_EQ(set_fertilizer_price(state, "克/升", "液体钾肥", 7.0), "");
    // 尿素 already has its price here, so rewriting its content must leave the entry's other keys
    // alone.
    save_content_text(state, "尿素", "N:46", "百分比(%)");
    // Hands fertilizer_lists an entry without its classification; whatever that call does to the
    // entry, the price has to remain.
    test_document(state)["肥料养分"]["百分比(%)"]["尿素"].erase("酸碱性");
    fertilizer_lists(state, "百分比(%)");
    ASSERT_TRUE(save_bank(state));
    const std::string priced = json_dump(test_document(state));

    AppState again;
    start_up(again, options);
    // A second start with the same options must give the bank as saved, not the one first written
    // to the working folder.
    EXPECT_EQ(json_dump(test_document(again)), priced);
    EXPECT_EQ(fertilizer_price(again.bank.content(), "百分比(%)", "尿素"), 2.6);

    ASSERT_EQ(set_fertilizer_price(again, "百分比(%)", "尿素", std::nullopt), "");
    ASSERT_TRUE(save_bank(again));
    auto stamps = backup_timestamps(again);
    // With fewer than two stamps the unsigned size() - 2 below would wrap round to a huge index.
    ASSERT_GE(stamps.size(), 2u);
    // The latest save is the one that dropped the price of 尿素, so the backup before the last is
    // restored and has to bring 2.6 back.
    ASSERT_TRUE(restore_from_history(again, stamps[stamps.size() - 2]));
    EXPECT_EQ(fertilizer_price(again.bank.content(), "百分比(%)", "尿素"), 2.6);
    EXPECT_EQ(fertilizer_price(again.bank.content(), "克/升", "液体钾肥"), 7.0);
}
