/*
 * Follows nutrient contents between typed text, the stored JSON map and the text shown again.
 * parse_nutrient_map is lenient and keeps whatever it is given, while read_content_text knows the
 * nutrients and their ranges and returns either a map or an error. save_content_text writes into
 * the fertiliser section under a type and a name, and content_text_of reads from there without
 * marking the bank as changed. The last test covers value_text, which turns a single JSON value
 * into text under several styles.
 */
#include "core/model/nutrient_text.h"

#include <gtest/gtest.h>
#include "bank_testing.h"
#include "commands/bank_catalogue.h"

#include <limits>

using namespace sendrilo;

// Full-width colons, commas and semicolons separate like the plain ones. A number that cannot be
// read leaves the name with an empty text, and an empty piece becomes an entry with an empty name,
// hence the lone colon. For a repeated name the later amount wins but the first place stays:
// N:1,K2O:2,N:3 shows N:3.0 first. In N:1:2 the third part is dropped.
TEST(NutrientText, TypedTextReadsAndShowsBack) {
    struct Case {
        const char* typed;
        const char* shown;
    } cases[] = {
        {"N:46", "N:46.0"},
        {"N：46，P2O5：12", "N:46.0,P₂O₅:12.0"},
        {"P2O5：12；K2O：8", "P₂O₅:12.0,K₂O:8.0"},
        {"N:46, P2O5:12", "N:46.0, P₂O₅:12.0"},
        {"N:46%", "N:"},
        {"", ":"},
        {"N:46,", "N:46.0,:"},
        {"B2O3:10", "B₂O3:10.0"},
        {"N:1,K2O:2,N:3", "N:3.0,K₂O:2.0"},
        {"N:1:2;S", "N:1.0,S:"},
        {"Zn:１２", "Zn:12.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nutrient_map_text(parse_nutrient_map(c.typed)), c.shown) << c.typed;
    // The space after the comma stays in the key, so a lookup of P₂O₅ without it would miss this
    // entry.
    Json blank = parse_nutrient_map("N:46, P2O5:12");
    EXPECT_TRUE(blank.contains(" P₂O₅"));
    EXPECT_TRUE(parse_nutrient_map("N:46%")["N"].is_string());
}

TEST(NutrientText, GetAndSaveThroughTheCatalogue) {
    AppState s;
    test_document(s) = Json::parse(
        R"j({"肥料养分": {"百分比(%)": {"尿素": {"养分": {"N": 46.0}, "酸碱性": "中性"},
            "复合肥": {"养分": {"N": 15, "P₂O₅": "", "K₂O": 15.5}}, "空": {}}}})j");
    // Without a type the lookup goes to 百分比(%). The integer 15 shows without .0, and an unknown
    // name, an unknown type or an entry without 养分 gives empty text.
    EXPECT_EQ(content_text_of(s, "尿素"), "N:46.0");
    EXPECT_EQ(content_text_of(s, "复合肥"), "N:15,P₂O₅:,K₂O:15.5");
    EXPECT_EQ(content_text_of(s, "空"), "");
    EXPECT_EQ(content_text_of(s, "无此肥"), "");
    EXPECT_EQ(content_text_of(s, "尿素", "克/升"), "");
    EXPECT_FALSE(s.bank.changed());

    save_content_text(s, "尿素", "N：45", "百分比(%)");
    EXPECT_TRUE(s.bank.changed());
    // Saving replaces 养分 and leaves 酸碱性 beside it. Dumped texts are compared so that the form of
    // the number, 45.0, counts too. The raw strings carry the delimiter j because the key 百分比(%)
    // followed by a quote would end a plain one.
    EXPECT_EQ(json_dump(test_document(s)["肥料养分"]["百分比(%)"]["尿素"]),
              json_dump(Json::parse(R"j({"养分": {"N": 45.0}, "酸碱性": "中性"})j")));
    // Neither the type nor the empty name exists yet; both are created on saving.
    save_content_text(s, "", "K2O:50", "克/升");
    EXPECT_EQ(json_dump(test_document(s)["肥料养分"]["克/升"]),
              json_dump(Json::parse(R"j({"": {"养分": {"K₂O": 50.0}}})j")));

    // Even the fertiliser section is absent here: reading gives empty text, saving builds the
    // whole path.
    AppState bare;
    test_document(bare) = Json::object();
    EXPECT_EQ(content_text_of(bare, "尿素"), "");
    save_content_text(bare, "新肥", "Mg:5", "百分比(%)");
    EXPECT_EQ(content_text_of(bare, "新肥"), "Mg:5.0");
}

// Names match in any letter case, spaces around them are dropped and a trailing comma is ignored.
// The total is taken by element: K is about 83 % of K₂O, so 60 counts as 49.8, and with 47 of Cl
// makes 96.8, although the typed figures add up to 107. N:60,Ca:50 gives 110 and is refused. Empty
// text is accepted and means no nutrients.
TEST(NutrientText, ContentTextForStoringKnowsItsNutrientsAndRanges) {
    struct Case {
        const char* typed;
        const char* type;
        const char* stored;  // nullptr: refused
        const char* said;    // part of the refusal
    } cases[] = {
        {"k2o:60,cl:47", "百分比(%)", "K₂O:60.0,Cl:47.0", ""},  // KCl: 96.8 % by element
        {"p2o5：12；N：8，", "百分比(%)", "P₂O₅:12.0,N:8.0", ""},
        {" sio2:25 , CA:20", "百分比(%)", "SiO₂:25.0,Ca:20.0", ""},
        {"", "百分比(%)", "", ""},
        {"N:420", "克/升", "N:420.0", ""},
        {"N:150", "百分比(%)", nullptr, "应在0～100%之间"},
        {"N:-1", "百分比(%)", nullptr, "超出范围"},
        {"N:60,Ca:50", "百分比(%)", nullptr, "超过100%"},
        {"abc", "百分比(%)", nullptr, "可用的养分：N、P₂O₅、K₂O"},
        {"N:abc", "百分比(%)", nullptr, "没有含量数字"},
        {"N:46%", "百分比(%)", nullptr, "没有含量数字"},
        {"Na:30", "百分比(%)", nullptr, "不认识的养分“Na”"},
        {"N:1:2", "百分比(%)", nullptr, "不是“养分:含量”的形式"},
        {"N:2500", "克/升", nullptr, "g/L"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ContentText read = read_content_text(c.typed, c.type);
        if (c.stored) {
            EXPECT_EQ(read.error, "");
            EXPECT_EQ(nutrient_map_text(read.nutrients), c.stored);
        } else {
            EXPECT_NE(read.error.find(c.said), std::string::npos) << read.error;
            EXPECT_TRUE(read.nutrients.empty());
        }
    }
    // A refused text stores nothing.
    AppState s;
    test_document(s) = Json::parse(R"j({"肥料养分": {"百分比(%)": {"尿素": {"养分": {"N": 46.0}}}}})j");
    // Tried on a fertiliser that exists and on a new name: the old content must survive, and no
    // empty entry may appear for abc肥.
    EXPECT_NE(save_content_text(s, "尿素", "N:150", "百分比(%)"), "");
    EXPECT_NE(save_content_text(s, "abc肥", "abc", "百分比(%)"), "");
    EXPECT_FALSE(s.bank.changed());
    EXPECT_EQ(json_dump(test_document(s)["肥料养分"]),
              json_dump(Json::parse(R"j({"百分比(%)": {"尿素": {"养分": {"N": 46.0}}}})j")));
}

TEST(NutrientText, ValueTextByStyle) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The two local styles differ in what they hide: the first turns a numeric zero into -- but
    // leaves the text 0 alone, the second gives empty text for booleans and arrays.
    const ValueTextStyle table_cell{.null_text = "", .json_booleans = true, .zero_text = "--"};
    const ValueTextStyle location{.json_non_finite = true, .texts_and_numbers_only = true};
    struct Case {
        Json value;
        const char *content, *field, *json, *cell, *loc;
    };
    // 18446744073709551615 is the largest unsigned 64-bit value; a detour through a signed integer
    // or a double would change its digits.
    const Case cases[] = {
        {"磷酸二铵", "磷酸二铵", "磷酸二铵", "磷酸二铵", "磷酸二铵", "磷酸二铵"},
        {"0", "0", "0", "0", "0", "0"},
        {15.0, "15.0", "15.0", "15.0", "15.0", "15.0"},
        {-3, "-3", "-3", "-3", "-3", "-3"},
        {Json(18446744073709551615ULL), "18446744073709551615", "18446744073709551615",
         "18446744073709551615", "18446744073709551615", "18446744073709551615"},
        {0.0, "0.0", "0.0", "0.0", "--", "0.0"},
        {0, "0", "0", "0", "--", "0"},
        {nan, "nan", "nan", "NaN", "nan", "NaN"},
        {-inf, "-inf", "-inf", "-Infinity", "-inf", "-Infinity"},
        {nullptr, "None", "", "null", "", ""},
        {true, "True", "true", "true", "true", ""},
        {Json::array({1, "氮"}), "[1, \"\\u6c2e\"]", "[1, \"\\u6c2e\"]", "[1, \"\\u6c2e\"]",
         "[1, \"\\u6c2e\"]", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(value_text(c.value), c.content) << c.value;
        EXPECT_EQ(value_text(c.value, kFieldText), c.field) << c.value;
        EXPECT_EQ(value_text(c.value, kJsonText), c.json) << c.value;
        EXPECT_EQ(value_text(c.value, table_cell), c.cell) << c.value;
        EXPECT_EQ(value_text(c.value, location), c.loc) << c.value;
    }
}
