// 一户一卡 from plain data: which test a household's card takes, the card's figures against the
// precise formula, the farmer's rounding and the short message.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/formula/base_formulas.h"
#include "core/formula/batch_formula.h"
#include "core/formula/blends.h"
#include "core/formula/soil_overview.h"
#include "core/formula/household_cards.h"
#include "core/model/fertilizer_form.h"

using namespace sendrilo;

namespace {

// A record from here names a place and holds no nutrient result, so by itself it stands for a
// household without a soil test. The three upper levels are fixed, so that cases differ only from
// 乡 downwards.
Json place(const char* 乡, const char* 村, const char* 屯, const char* 地块) {
    return Json{{"省", "山东省"}, {"市", "临沂市"}, {"县", "莒南县"}, {"乡", 乡},
                {"村", 村},       {"屯", 屯},       {"地块", 地块}};
}

// Adding the three results is what turns a place into a sample. The record is taken by value, so
// the caller's copy stays without them.
Json sampled(Json r, double p = 12.0) {
    r["氮"] = 100.0;
    r["磷"] = p;
    r["钾"] = 80.0;
    return r;
}

// The levels are set to empty strings and not erased, since a level left empty must match any
// value instead of counting as a different place.
Json without_upper_levels(Json r) {
    for (const char* level : {"省", "市", "县"}) r[level] = "";
    return r;
}

// Longitude comes before latitude. Records that never pass through here have no position and
// cannot take part in a nearest-sample choice.
Json at(Json r, double lon, double lat) {
    r["经度"] = lon;
    r["纬度"] = lat;
    return r;
}

// Each call reads and parses the file anew, so a test may add or change records in its own copy
// without touching another test.
Json seed_bank() {
    std::ifstream in(std::filesystem::path(SENDRILO_SOURCE_DIR) / "assets" /
                     "data_bank_施肥(begin).txt");
    std::stringstream ss;
    ss << in.rdbuf();
    return *json_parse(ss.str());
}

// The request the command line makes for a plot: precise, 450 kg per mu, the plot's default
// fertilisers for its pH.
CardRequest request_over(const BankContent& bank, std::vector<std::size_t> positions) {
    CardRequest r;
    r.positions = std::move(positions);
    // The lambda keeps a reference to the bank, so the bank must outlive the request and every
    // call of request_for.
    r.request_for = [&bank](const SoilRecord& record) {
        FormulaRequest f;
        f.目标产量 = 450;
        // The crop and the nutrient contents are left at the defaults of FormulaRequest. The
        // choice is made per record because the default fertilisers depend on that record's soil.
        f.choice = 默认肥料(bank, f.作物, f.养分含量, choice_soil(bank, f.作物, record));
        return f;
    };
    // This date becomes the second half of a card's 短码, after the record's position.
    r.bank_date = "20270103";
    return r;
}

}  // namespace

// The numbers beside the records are their positions in the table, and both the households and the
// expected tests refer to them. The order of preference is the household's own result, then a
// sample of its 屯, then one of its village; within a level the nearest located sample wins, or the
// first when distance cannot decide.
TEST(CardSubjects, OwnTestThenOwnHamletThenVillageNearestOrFirst) {
    const Json records = Json::array({
        sampled(place("大店镇", "东山村", "一组", "1号地")),                    // 0
        at(sampled(place("大店镇", "东山村", "二组", "2号地")), 118.00, 35.00),  // 1
        at(sampled(place("大店镇", "东山村", "二组", "3号地")), 118.10, 35.10),  // 2
        place("大店镇", "东山村", "一组", "张三"),                              // 3
        place("大店镇", "东山村", "三组", "李四"),                              // 4
        at(place("大店镇", "东山村", "三组", "王五"), 118.09, 35.09),          // 5
        place("大店镇", "大东山村", "一组", "赵六"),                            // 6
        at(place("大店镇", "东山村", "二组", "钱七"), 118.01, 35.01),          // 7
        place("坪上镇", "东山村", "一组", "孙八"),                              // 8
        at(place("大店镇", "东山村", "一组", "周九"), 118.10, 35.10),          // 9
        // A village committee's list names neither 省 nor 市 nor 县.
        without_upper_levels(place("大店镇", "东山村", "一组", "吴十")),         // 10
        without_upper_levels(place("", "东山村", "一组", "郑一")),               // 11
        sampled(place("坪上镇", "西岭村", "一组", "1号地")),                    // 12
        sampled(place("相邸镇", "西岭村", "一组", "1号地")),                    // 13
        without_upper_levels(place("", "西岭村", "一组", "冯二")),               // 14
        place("大店镇", "", "", "陈三"),                                        // 15
    });
    const RecordTable table = RecordTable::of_json(records);
    // Rows 1, 2, 12 and 13 are not asked for, yet rows 1 and 2 are still found as tests: samples
    // come from the whole table, not from the list of households. Row 5 lies 0.01 degrees from row
    // 2 in each direction and 0.09 from row 1, so it takes row 2. Row 9 stands exactly where row 2
    // does and still takes row 0, because the 屯 goes before distance.
    const auto subjects = card_subjects(table, {0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15});
    // An empty test means that no sample could be assigned. A household with its own result also
    // counts as being in the same 屯, so own never appears without same.
    struct Want {
        std::size_t household;
        std::optional<std::size_t> test;
        bool own, same;
    };
    const Want want[] = {
        {0, 0, true, true},   // its own test
        {3, 0, false, true},  // the sample of its own 屯
        {4, 0, false, false},  // no sample in its 屯, none located: the village's first
        {5, 2, false, false},  // located: the nearest located sample of the village
        {6, std::nullopt, false, false},  // 大东山村 is not 东山村
        {7, 1, false, true},   // the nearer of its own 屯's two
        {8, std::nullopt, false, false},  // another township's 东山村
        {9, 0, false, true},   // its 屯's sample, however far the others are
        {10, 0, false, true},  // levels it leaves empty do not count
        {11, 0, false, true},  // 东山村 has samples in one 乡 only
        {14, std::nullopt, false, false},  // 西岭村 of two 乡: which one is not known
        {15, std::nullopt, false, false},  // no 村 named
    };
    // The sizes must agree before the loop, which indexes both lists by the same position.
    ASSERT_EQ(subjects.size(), std::size(want));
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        SCOPED_TRACE(want[i].household);
        EXPECT_EQ(subjects[i].household, want[i].household);
        EXPECT_EQ(subjects[i].test, want[i].test);
        EXPECT_EQ(subjects[i].own, want[i].own);
        EXPECT_EQ(subjects[i].same_hamlet, want[i].same);
    }
    // Index 10 is the place in the list of households, which is record 14, not record 10. Both
    // candidate villages are named with their 乡, so that the reader can tell them apart.
    EXPECT_EQ(subjects[10].ambiguous, "坪上镇西岭村、相邸镇西岭村");
}

TEST(HouseholdCards, FiguresArePreciseFormulasPerMuAndHouseholdsWithoutASampleAreListed) {
    Json b = seed_bank();
    // This is a reference into the document, so the sample number and the two added records are
    // all there when bank_content reads it below.
    Json& records = b["土壤养分"];
    records[0]["样品编号"] = "LW-2026-0031";  // 东山村一组 1号地
    Json home = place("大店镇", "东山村", "一组", "3号地");
    home["户主"] = "张三";
    home["联系电话"] = "13800000001";
    home["面积"] = 2.5;
    records.push_back(home);
    Json stray = place("大店镇", "无样村", "一组", "1号地");
    stray["户主"] = "李四";
    records.push_back(stray);
    // Counted after both additions: the household with a sample in its 屯 is at n - 2, the one from
    // the village without samples at n - 1.
    const std::size_t n = records.size();
    const BankContent bank = bank_content(b);

    // One position for each outcome: a plot with its own result, a household that borrows that
    // result, and a household that must be refused.
    const CardRequest request = request_over(bank, {0, n - 2, n - 1});
    std::vector<HouseholdCard> cards;
    std::vector<CardRefusal> refused;
    // Cards and refusals reach the callback one at a time, so they are copied out here and checked
    // after the run.
    const CardTally tally = household_cards(bank, request, [&](const CardOutcome& o) {
        if (o.card) cards.push_back(*o.card);
        if (o.refusal) refused.push_back(*o.refusal);
        return true;
    });
    EXPECT_EQ(tally.cards, 2u);
    // Only the card that rests on another plot's sample counts as referenced; the sampled plot's
    // own card does not, and its 参照 stays empty.
    EXPECT_EQ(tally.referenced, 1u);
    ASSERT_EQ(cards.size(), 2u);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].index, n - 1);
    EXPECT_EQ(refused[0].户主, "李四");

    const HouseholdCard& own = cards[0];
    const HouseholdCard& household = cards[1];
    EXPECT_EQ(own.参照, "");
    EXPECT_EQ(household.参照, "东山村一组 1号地（样品 LW-2026-0031）");
    EXPECT_EQ(household.户主, "张三");
    EXPECT_EQ(household.面积, 2.5);
    EXPECT_EQ(household.短码, std::to_string(n - 1) + "-20270103");

    // The precise formula of the sample, computed here on its own.
    const SoilRecord sample = soil_record(*bank.records, 0);
    // The request is built from the sample's record, not the household's, because the soil values
    // behind the borrowed card are those of the sample.
    const FormulaRequest f = request.request_for(sample);
    const FormulaPlan plan = 计算施肥配方(formula_inputs(sample, f, bank),
                                          catalogue_or_empty(bank, content_type_of(f.肥料形态)));
    ASSERT_FALSE(plan.stop);
    ASSERT_EQ(household.方案二.size(), plan.rows.size());
    for (std::size_t i = 0; i < plan.rows.size(); ++i) {
        const PlanRow& row = plan.rows[i];
        SCOPED_TRACE(row.肥料);
        // A plan row is per hectare and a card per mu, with 15 mu to the hectare: 750 kg per
        // hectare is 50 kg per mu.
        const double kg = row.每公顷用量 / 15;
        const CardFertilizer& f2 = household.方案二[i];
        EXPECT_EQ(f2.名称, row.肥料类型 == "有机肥" ? "腐熟农家肥" : row.肥料);
        // The tolerance is half the rounding step. From 5 kg up the step is 0.5, so the card may
        // differ by 0.25; below that the step is 0.1 and the difference 0.05. Grams are compared
        // after the factor of 1000.
        if (f2.单位 == "克")
            EXPECT_NEAR(f2.用量, kg * 1000, 0.5);
        else
            EXPECT_NEAR(f2.用量, kg, kg >= 5 ? 0.25 : 0.05);
        // No tolerance here: both cards round the same plan, so their figures must be identical.
        EXPECT_EQ(f2.用量, own.方案二[i].用量);  // the household's figures are its sample's
    }
    // Phosphorus 12.0 lies below peanut's 15: marked; nitrogen 115.6 above 90: not.
    auto value = [&](const char* name) {
        for (const auto& v : household.养分)
            if (v.名称 == name) return v;
        // A name that is not on the card yields a default value, so the lambda returns something
        // on every path and the checks below report the mismatch.
        return CardSoilValue{};
    };
    EXPECT_TRUE(value("有效磷").偏低);
    EXPECT_FALSE(value("碱解氮").偏低);
    EXPECT_EQ(value("碱解氮").值, "115.6");

    const std::string text = card_text(household, CardOffice{"县农技站", "1234567", "2027年3月1日"});
    EXPECT_NE(text.find("化验结果参照：东山村一组 1号地（样品 LW-2026-0031）"), std::string::npos);
    EXPECT_NE(text.find("面积：2.5亩"), std::string::npos);
    EXPECT_EQ(text.find("公顷"), std::string::npos);  // no per-hectare figure for a farmer
}

// Records of households and of samples share one list, so the statistics must tell them apart. A
// household without a result may neither be given a formula nor be counted as a sample with
// missing values.
TEST(HouseholdCards, HouseholdsWithoutATestStayOutOfTheBatchAndTheOverview) {
    Json home = place("大店镇", "东山村", "一组", "3号地");
    home["户主"] = "张三";
    home["面积"] = 2.0;
    // A householder and an area do not make a test; the record needs a nutrient result.
    EXPECT_FALSE(has_soil_test(soil_record(home)));
    Json b = seed_bank();
    b["土壤养分"].push_back(home);
    const BankContent bank = bank_content(b);
    const std::size_t last = bank.records->size() - 1;

    const auto overview = 土壤概况统计(bank, "花生", {0, last});
    ASSERT_FALSE(overview.empty());
    // Two positions go in and one is counted. The household does not show up under 缺失 either,
    // which is about samples that lack a value.
    EXPECT_EQ(overview[0].总数, 1u);
    EXPECT_EQ(overview[0].缺失, 0u);
    // No positions are needed, as only request_for is used, to give the batch the same formula
    // settings as the cards.
    const CardRequest request = request_over(bank, {});
    std::size_t outputs = 0;
    // The output callback runs once, for the sampled plot. The household is passed over before
    // that point and appears only in the summary's own count.
    const BatchSummary batch = 批量配方(
        bank, {0, last}, [&](SoilRecord& r) { return request.request_for(r); },
        [&](const BatchPlot&, const FormulaDocument*) {
            ++outputs;
            return std::string();
        });
    EXPECT_EQ(batch.matched, 1u);
    EXPECT_EQ(batch.households, 1u);
    EXPECT_EQ(outputs, 1u);
    EXPECT_NE(batch_summary_text(batch).find("另有1户农户没有化验结果"), std::string::npos);

    home["磷"] = "<0.1";  // a detection limit is a result
    EXPECT_TRUE(has_soil_test(soil_record(home)));
}

// From 5 kg up amounts go to the nearest half: 31.26 is 62.52 halves, rounded to 63, which gives
// 31.5, while 31.24 is 62.48 halves and gives 31.0. Trace elements change to the small unit first:
// 0.0357 kg is 35.7 g and becomes 36, and 0.00001 kg is 0.01 g, raised to the smallest amount of
// 0.1.
TEST(FarmerAmount, RoundsToHalfKilogramsTenthsUnderFiveAndGramsForTraceElements) {
    struct Case {
        double per_mu;  // kg or L
        // The nutrient decides whether a small amount is shown in grams or millilitres: 0.02 kg
        // for Ca stays in kilograms, 0.0357 kg for B does not. Without a nutrient the row stays in
        // kilograms.
        std::optional<Nutrient> nutrient;
        AmountUnit unit;
        double amount;
        const char* 单位;
    };
    const Case cases[] = {
        {31.26, Nutrient::N, AmountUnit::kg, 31.5, "公斤"},
        {31.24, Nutrient::N, AmountUnit::kg, 31.0, "公斤"},
        {5.1, Nutrient::K, AmountUnit::kg, 5.0, "公斤"},
        {4.96, Nutrient::K, AmountUnit::kg, 5.0, "公斤"},
        {4.94, Nutrient::P, AmountUnit::kg, 4.9, "公斤"},
        {0.02, Nutrient::Ca, AmountUnit::kg, 0.1, "公斤"},  // never rounded away
        {0.0357, Nutrient::B, AmountUnit::kg, 36, "克"},
        {0.00512, Nutrient::Mo, AmountUnit::kg, 5.1, "克"},
        {0.00001, Nutrient::Co, AmountUnit::kg, 0.1, "克"},
        {2.34, Nutrient::N, AmountUnit::L, 2.3, "升"},
        {0.2, Nutrient::Zn, AmountUnit::L, 200, "毫升"},
        {3000, std::nullopt, AmountUnit::kg, 3000, "公斤"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.per_mu);
        PlanRow row;
        row.肥料 = "某肥";
        row.nutrient = c.nutrient;
        row.unit = c.unit;
        // The row holds a per-hectare amount, so the case is scaled up by 15 and farmer_amount has
        // to undo it: 31.26 goes in as 468.9.
        row.每公顷用量 = c.per_mu * 15;
        const CardFertilizer f = farmer_amount(row);
        // A comparison within a few units in the last place, since tenths such as 4.9 have no
        // exact binary form.
        EXPECT_DOUBLE_EQ(f.用量, c.amount);
        EXPECT_EQ(f.单位, c.单位);
    }
    EXPECT_EQ(farmer_number(40.0), "40");
    EXPECT_EQ(farmer_number(4.5), "4.5");
}

TEST(CardSms, BlendAdviceReadsAsTheOfficeWritesItAndNeverPassesSeventyCharacters) {
    HouseholdCard card;
    card.村 = "东山村";
    card.户主 = "张三";
    // The card holds kilograms per mu and the message speaks of 斤, which are half kilograms: 20
    // and 5 here read as 40 and 10 below.
    card.方案一 = CardBlend{"13-15-17", 20, "尿素", 5, "开花期"};
    const CardOffice office{"县农技站", "1234567", ""};
    EXPECT_EQ(card_sms(card, office),
              "东山村张三：底肥13-15-17配方肥40斤/亩，开花期追尿素10斤/亩。县农技站1234567");

    // Straight fertilisers: as many as fit, then "等"; a long name is cut, never the limit.
    card.方案一.reset();
    // Written out in full, these ten entries would make a message of 89 characters with its
    // opening and signature, so the list has to be cut short. The 12.5 kg of each reads as 25斤.
    for (const char* name : {"尿素", "过磷酸钙", "硫酸钾", "钙镁磷肥", "石膏", "硫酸镁", "硼砂",
                             "钼酸铵", "硫酸锌", "硫酸锰"})
        card.方案二.push_back({"", name, 12.5, "公斤"});
    const std::string sms = card_sms(card, office);
    // The limit is counted in characters, not bytes; a Chinese character takes three bytes in
    // UTF-8.
    EXPECT_LE(char_count(sms), kSmsMaxChars);
    // A search with rfind from position 0 can only match at the start, so this tests the opening
    // of the message.
    EXPECT_EQ(sms.rfind("东山村张三：每亩施尿素25斤、过磷酸钙25斤", 0), 0u) << sms;
    EXPECT_NE(sms.find("等。县农技站1234567"), std::string::npos) << sms;
    // The name alone is longer than the whole message may be. The result must fill the limit
    // exactly, not merely stay under it.
    card.户主 = std::string(90, 'x');
    EXPECT_EQ(char_count(card_sms(card, office)), kSmsMaxChars);
}

TEST(HouseholdCards, SchemeOneIsTheSavedBlendsGradeAndRatesForTheSamplesNeed) {
    Json b = seed_bank();
    Json home = place("大店镇", "东山村", "一组", "3号地");
    home["户主"] = "张三";
    b["土壤养分"].push_back(home);
    BlendDesign design;
    design.name = "县配方";
    design.date = "2027-01-01";
    design.grades = {BlendGrade{13, 15, 17, false}, BlendGrade{20, 10, 15, false}};
    design.topdress = TopDressing{"尿素", NutrientNeed{46, 0, 0}};
    // The design is stored in the bank's own document, as one entry of a list, so the test also
    // goes through the saved form and its reading back.
    b[kBlendsKey] = Json::array({blend_design_json(design)});
    const BankContent bank = bank_content(b);
    // The household was added last and has no result of its own. It borrows record 0, which is why
    // the expected need below is worked out from that record.
    const std::size_t household = bank.records->size() - 1;

    CardRequest request = request_over(bank, {household});
    // request_over sets no blend advice, so it has to be added before the cards are made, or there
    // is no first scheme to check.
    request.blend = saved_blend_advice(bank);
    ASSERT_TRUE(request.blend);
    std::optional<HouseholdCard> card;
    household_cards(bank, request, [&](const CardOutcome& o) {
        if (o.card) card = *o.card;
        return true;
    });
    ASSERT_TRUE(card);
    ASSERT_TRUE(card->方案一);

    const SoilRecord sample = soil_record(*bank.records, 0);
    const auto need = plot_need(sample, request.request_for(sample), bank);
    ASSERT_TRUE(need);
    const BlendAssignment a = assign_blend(design, *need);
    // The grade is an index into the design's grades. It must not be negative, since the cast
    // below would turn that into a huge position.
    ASSERT_GE(a.grade, 0);
    EXPECT_EQ(card->方案一->配方, grade_text(design.grades[static_cast<std::size_t>(a.grade)], true));
    // The rates are compared exactly, because the card is expected to take them from the same
    // assignment without rounding them itself.
    EXPECT_EQ(card->方案一->用量, a.rate);
    EXPECT_EQ(card->方案一->追肥用量, a.topdress_rate);
    const std::string text = card_text(*card, CardOffice{});
    EXPECT_NE(text.find("方案一（配方肥）：" + card->方案一->配方 + "配方肥每亩" +
                        farmer_number(a.rate) + "公斤作底肥"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("方案二（每亩）："), std::string::npos);
    const std::string sms = card_sms(*card, CardOffice{"县农技站", "1234567", ""});
    // The same rate appears in two units: kilograms on the card above and 斤 in the message, hence
    // the factor of 2.
    EXPECT_EQ(sms.rfind("东山村张三：底肥" + card->方案一->配方 + "配方肥" +
                            farmer_number(a.rate * 2) + "斤/亩",
                        0),
              0u)
        << sms;
}
