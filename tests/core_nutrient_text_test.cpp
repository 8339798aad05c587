#include "core/nutrient_text.h"

#include <gtest/gtest.h>
#include "bank_testing.h"

#include <limits>

using namespace sendrilo;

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
        EXPECT_EQ(nutrient_map_text(肥料养分_text_to_dict(c.typed)), c.shown) << c.typed;
    Json blank = 肥料养分_text_to_dict("N:46, P2O5:12");
    EXPECT_TRUE(blank.contains(" P₂O₅"));
    EXPECT_TRUE(肥料养分_text_to_dict("N:46%")["N"].is_string());
}

TEST(NutrientText, GetAndSaveThroughTheCatalogue) {
    AppState s;
    test_document(s) = Json::parse(
        R"j({"肥料养分": {"百分比(%)": {"尿素": {"养分": {"N": 46.0}, "酸碱性": "中性"},
            "复合肥": {"养分": {"N": 15, "P₂O₅": "", "K₂O": 15.5}}, "空": {}}}})j");
    EXPECT_EQ(肥料养分_text_get(s, "尿素"), "N:46.0");
    EXPECT_EQ(肥料养分_text_get(s, "复合肥"), "N:15,P₂O₅:,K₂O:15.5");
    EXPECT_EQ(肥料养分_text_get(s, "空"), "");
    EXPECT_EQ(肥料养分_text_get(s, "无此肥"), "");
    EXPECT_EQ(肥料养分_text_get(s, "尿素", "克/升"), "");
    EXPECT_FALSE(s.bank.changed());

    肥料有效养分_save(s, "尿素", "N：45", "百分比(%)");
    EXPECT_TRUE(s.bank.changed());
    EXPECT_EQ(json_dump(test_document(s)["肥料养分"]["百分比(%)"]["尿素"]),
              json_dump(Json::parse(R"j({"养分": {"N": 45.0}, "酸碱性": "中性"})j")));
    肥料有效养分_save(s, "", "K2O:50", "克/升");
    EXPECT_EQ(json_dump(test_document(s)["肥料养分"]["克/升"]),
              json_dump(Json::parse(R"j({"": {"养分": {"K₂O": 50.0}}})j")));

    AppState bare;
    test_document(bare) = Json::object();
    EXPECT_EQ(肥料养分_text_get(bare, "尿素"), "");
    肥料有效养分_save(bare, "新肥", "Mg:5", "百分比(%)");
    EXPECT_EQ(肥料养分_text_get(bare, "新肥"), "Mg:5.0");
}

TEST(NutrientText, ValueTextByStyle) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const ValueTextStyle table_cell{.null_text = "", .json_booleans = true, .zero_text = "--"};
    const ValueTextStyle location{.json_non_finite = true, .texts_and_numbers_only = true};
    struct Case {
        Json value;
        const char *content, *field, *json, *cell, *loc;
    };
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
