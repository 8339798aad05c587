/*
 * Checks how JSON text is written and read back. Most cases parse a text or build a document and
 * compare the dump byte for byte, so key order, number kinds and escapes all count. json_parse
 * also takes the non-finite words that the dump itself writes, while json_parse_limited refuses
 * them and reports why. The chunked dump must deliver the same bytes as the plain one, whatever
 * the piece size.
 */
#include "core/model/json_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace sendrilo;

// The default form is pure ASCII on one line, with a space after each comma and colon. A
// whole-valued float keeps its ".0", so 5.0 and the integer 20 stay distinct when read again.
TEST(JsonFile, WritesTheFixedFileFormByteForByte) {
    Json doc = Json::object();
    doc["作物养分"] = Json::object();
    doc["作物养分"]["花生"]["氮(N)"] = 5.0;
    doc["作物养分"]["花生"]["耕层厚度"] = 20;
    doc["土壤养分"] = Json::array({Json{{"省", "山东省"}, {"氮", ""}, {"pH", 6.5}}});
    // The emoji lies beyond U+FFFF, so it is written as two surrogate escapes. Exponents carry a
    // sign and at least two digits.
    doc["x"] = Json::array({nullptr, true, false, -3, 1e-05, 1e16, "a\"b\\c\n\t\x01", "😀"});
    doc["empty"] = Json::object();
    doc["nan"] = Json::array({std::nan(""), INFINITY, -INFINITY});
    EXPECT_EQ(json_dump(doc),
              R"j({"\u4f5c\u7269\u517b\u5206": {"\u82b1\u751f": {"\u6c2e(N)": 5.0, )j"
              R"j("\u8015\u5c42\u539a\u5ea6": 20}}, "\u571f\u58e4\u517b\u5206": [{"\u7701": )j"
              R"j("\u5c71\u4e1c\u7701", "\u6c2e": "", "pH": 6.5}], "x": [null, true, false, -3, )j"
              R"j(1e-05, 1e+16, "a\"b\\c\n\t\u0001", "\ud83d\ude00"], "empty": {}, )j"
              R"j("nan": [NaN, Infinity, -Infinity]})j");
}

TEST(JsonFile, RoundTripKeepsOrderKindsAndNonFinite) {
    const std::string text =
        R"({"z": 1, "a": {"k2": "", "k1": 0, "k0": 0.0, "f": 2.50}, "n": [NaN, -Infinity], )"
        R"("u": "\u6c2e\ud83d\ude00", "big": 123456789012})";
    auto doc = json_parse(text);
    ASSERT_TRUE(doc);
    // Sorting would put "z" last; finding it first shows that the order of the text is kept.
    EXPECT_EQ(doc->begin().key(), "z");
    const Json& a = (*doc)["a"];
    std::vector<std::string> keys;
    for (auto it = a.begin(); it != a.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"k2", "k1", "k0", "f"}));
    EXPECT_TRUE(a["k2"].is_string());
    EXPECT_TRUE(a["k1"].is_number_integer());
    EXPECT_TRUE(a["k0"].is_number_float());
    EXPECT_TRUE(std::isnan((*doc)["n"][0].get<double>()));
    EXPECT_EQ((*doc)["u"].get<std::string>(), "氮😀");
    std::string once = json_dump(*doc);
    // The dump is compared with its own second pass and not with the input, which is spelled
    // differently: 2.50 comes out as 2.5.
    EXPECT_EQ(json_dump(*json_parse(once)), once);
    // The searched key text is five characters long, so the number must follow it directly.
    EXPECT_EQ(once.find("2.5"), once.find("\"f\": ") + 5);
}

TEST(JsonFile, RejectsBrokenTextAndSurvivesDeepNesting) {
    std::string err;
    EXPECT_FALSE(json_parse("{\"a\": ", &err));
    EXPECT_FALSE(err.empty());
    EXPECT_FALSE(json_parse(""));
    EXPECT_FALSE(json_parse("{} x"));
    // The unclosed brackets are invalid anyway; what matters is that 200000 levels end in an
    // ordinary failure and not in an exhausted stack.
    std::string deep(200000, '[');
    EXPECT_FALSE(json_parse(deep));
    auto dup = json_parse(R"({"a": 1, "b": 2, "a": 3})");
    ASSERT_TRUE(dup);
    EXPECT_EQ(json_dump(*dup), R"({"a": 3, "b": 2})");
}

// Numbers come from their text exactly: the nearest double, integers as integers; the data
// bank's files may hold NaN and ±Infinity, imported text only JSON numbers, and nothing else
// that starts like one.
TEST(JsonFile, NumbersAreReadExactlyAndOnlyJsonOnesFromOutside) {
    // 9007199254740993 is 2^53 + 1, which no double can hold, so it must never pass through one.
    // The largest unsigned 64-bit value stays an integer, and the next number up becomes a double.
    // The two long decimals lie at and just above the midpoint between 1 and the next double, so
    // one more digit changes the result.
    const std::vector<std::pair<const char*, Json>> read{
        {"0.1", 0.1},
        {"2.2250738585072011e-308", 2.2250738585072011e-308},
        {"9007199254740993", std::int64_t{9007199254740993}},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
        {"18446744073709551616", 18446744073709551616.0},
        {"1.00000000000000011102230246251565404236316680908203125", 1.0},  // halfway: even
        {"1.000000000000000111022302462515654042363166809082031251", 1.0000000000000002},
        {"1e-400", 0.0},
        {"-0.0", -0.0},
        {"4.9e-324", 4.9e-324},
    };
    const JsonLimits limits{100, 5, 100};
    for (const auto& [text, value] : read) {
        SCOPED_TRACE(text);
        auto lenient = json_parse(text);
        auto strict = json_parse_limited(text, limits, nullptr);
        ASSERT_TRUE(lenient && strict);
        EXPECT_EQ(*lenient, value);
        // The kind is checked apart from the value, as it decides how the number is written back.
        EXPECT_EQ(lenient->type(), value.type());
        EXPECT_EQ(json_dump(*strict), json_dump(*lenient));
    }
    for (const char* text : {"NaN", "-Infinity", "Infinity"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(json_parse(text));
        // Starting from none shows that the parser itself set the reason.
        JsonLimitHit hit = JsonLimitHit::none;
        std::string error;
        EXPECT_FALSE(json_parse_limited(text, limits, &hit, &error));
        EXPECT_EQ(hit, JsonLimitHit::number);
        EXPECT_EQ(error, "第 1 行的“" + std::string(text) + "”不是 JSON 数字");
    }
    // A non-finite word may not run on into other characters. 1e999 is refused because it
    // overflows, whereas 1e-400 above quietly becomes 0.0.
    for (const char* text : {"NaNE88", "[NaN.5]", "-NaNe-7", "Infinity1", "1e999", "Infe3"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(json_parse(text));
        EXPECT_FALSE(json_parse_limited(text, limits, nullptr));
    }
}

// Zero, null and false count as empty just like a string or container without content. A single
// space does not, nor does a list whose only element is zero.
TEST(JsonFile, EmptyValues) {
    for (const char* t : {"{}", "[]", "\"\"", "0", "0.0", "null", "false"})
        EXPECT_TRUE(json_is_empty(*json_parse(t))) << t;
    for (const char* t : {"{\"a\":1}", "[0]", "\" \"", "1", "true"})
        EXPECT_FALSE(json_is_empty(*json_parse(t))) << t;
}

TEST(JsonFile, ChunkedDumpGivesTheSameBytes) {
    Json doc = *json_parse(
        R"({"土壤养分": [{"省": "山东省", "氮": 1.5, "磷": ""}, {"pH": NaN}, [], {}],
            "作物养分": {"花生": {"固态肥": {"耕层厚度": 20}}}, "x": "\ud83c\udf31", "n": null})");
    // One byte forces a break wherever one is possible, 7 lets pieces end at uneven places, and 1
    // MiB is larger than the whole text.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
        std::string out;
        int pieces = 0;
        ASSERT_TRUE(json_dump_chunked(doc, chunk, [&](std::string_view p) {
            out += p;
            ++pieces;
            return true;
        }));
        EXPECT_EQ(out, json_dump(doc)) << chunk;
        if (chunk == 1) {
            EXPECT_GT(pieces, 5);
        }
    }
    // A callback that returns false makes the dump report failure, so a failed write reaches the
    // caller.
    EXPECT_FALSE(json_dump_chunked(doc, 1, [](std::string_view) { return false; }));
}

// The rule holds inside nested objects too, here one within a list within a repeated key's
// neighbour.
TEST(JsonFile, RepeatedKeyKeepsItsFirstPlaceAndTakesTheLastValue) {
    Json doc = *json_parse(R"({"a": 1, "b": {"c": [1, {"d": 2, "d": 3}]}, "a": 4})");
    EXPECT_EQ(json_dump(doc), R"({"a": 4, "b": {"c": [1, {"d": 3}]}})");
}

TEST(JsonFile, ReadableFormKeepsChineseAndEscapesTheRest) {
    Json v = Json::object();
    // The last byte, 0xff, can never occur in UTF-8. Both forms replace it with U+FFFD, the
    // readable one as its three raw bytes and the default one as an escape.
    v["地点"] = std::string("东山村\n\"1\"\x01\xff");
    EXPECT_EQ(json_dump(v, true), "{\"地点\": \"东山村\\n\\\"1\\\"\\u0001\xEF\xBF\xBD\"}");
    EXPECT_EQ(json_dump(v),
              "{\"\\u5730\\u70b9\": \"\\u4e1c\\u5c71\\u6751\\n\\\"1\\\"\\u0001\\ufffd\"}");
}
