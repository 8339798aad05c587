// The data bank read with its records in a compact table gives back the bytes the plain JSON
// reader and writer give, and the table's copies do not see each other's edits.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/databank/bank_file.h"
#include "core/databank/file_write.h"

namespace sendrilo {
namespace {

namespace fs = std::filesystem;

std::string read_bank_bytes(const fs::path& path) {
    auto content = read_bank_file(path);
    EXPECT_TRUE(content.has_value());
    return content ? bank_dump(*content) : std::string();
}

fs::path write_temp(const std::string& name, const std::string& text) {
    const fs::path path = fs::temp_directory_path() / ("sendrilo_bank_content_" + name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(BankContent, SeedGivesTheBytesOfThePlainReader) {
    const fs::path seed = fs::path(SENDRILO_SOURCE_DIR) / "assets" / "data_bank_施肥(begin).txt";
    auto plain = json_parse_file(seed);
    ASSERT_TRUE(plain);
    ASSERT_GT((*plain)["土壤养分"].size(), 0u);
    EXPECT_EQ(read_bank_bytes(seed), json_dump(*plain));
    EXPECT_EQ(bank_dump(bank_content(*plain)), json_dump(*plain));
    EXPECT_EQ(bank_json(*read_bank_file(seed)), *plain);
}

// Each case: a bank as a file might hold it. Read through the table, written again, it must be
// what the plain reader and writer make of it.
TEST(BankContent, OddBanksRoundTripByteForByte) {
    const char* cases[] = {
        // texts, empties, large and tiny numbers, integers beside floats, unknown keys
        R"({"作物养分": {"花生": {}}, "土壤养分": [{"省": "山东省", "氮": "<0.1", "磷": "", "钾": 0,
            "钙": 0.0, "镁": null, "硫": 1e300, "硼": 1.5e-300, "钼": -0.0, "铁": 18446744073709551615,
            "锌": -9223372036854775808, "新键": true, "另": false, "地块": "3号"}]})",
        // keys in another order in each record, a repeated key, nested values, non-objects
        R"({"土壤养分": [{"氮": 1, "省": "甲"}, {"省": "乙", "氮": 2, "省": "丙"},
            {"表": [1, {"a": [2]}], "对象": {"x": {"y": null}}}, 5, "文字", null, [1, 2], {}],
            "临界养分": {}})",
        // the records not an array; or no records; or the records twice (the last wins)
        R"({"土壤养分": {"不是": "列表"}, "肥料养分": {}})",
        R"j({"肥料养分": {"百分比(%)": {"尿素": {"养分": {"N": 46}}}}})j",
        R"({"土壤养分": [{"省": "先"}], "中间": 1, "土壤养分": [{"省": "后"}]})",
        R"({"土壤养分": [{"省": "先"}], "土壤养分": "文字"})",
        R"({"土壤养分": "文字", "土壤养分": [{"省": "后"}]})",
        // characters beyond the BMP, escapes, NaN and infinities
        R"({"土壤养分": [{"村": "𠀀村\"\\\n\t\u0001", "氮": NaN, "磷": Infinity, "钾": -Infinity}]})",
        // not an object at all
        R"([1, 2, 3])",
        R"({})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        auto plain = json_parse(text);
        ASSERT_TRUE(plain);
        const fs::path path = write_temp("odd.json", text);
        EXPECT_EQ(read_bank_bytes(path), json_dump(*plain));
        EXPECT_EQ(bank_dump(bank_content(*plain)), json_dump(*plain));
        fs::remove(path);
    }
}

TEST(BankContent, CountyBankRoundTripsByteForByte) {
    Json bank = *json_parse_file(fs::path(SENDRILO_SOURCE_DIR) / "assets" / "data_bank_施肥(begin).txt");
    Json& records = bank["土壤养分"];
    for (int i = 0; i < 20000; ++i) {
        Json r = Json::object();
        r["省"] = i % 2 ? "山东省" : "河北省";
        r["村"] = "村" + std::to_string(i % 499);
        r["地块"] = std::to_string(i) + "号";
        r["氮"] = (i * 37 % 1000) / 10.0;
        r["磷"] = i % 17 == 0 ? Json("<0.1") : Json(i % 50);
        r["有机质"] = i % 13 == 0 ? Json("") : Json(0.1 * (i % 300));
        records.push_back(std::move(r));
    }
    const std::string text = json_dump(bank);
    const fs::path path = write_temp("county.json", text);
    EXPECT_TRUE(read_bank_bytes(path) == text);
    fs::remove(path);
}

TEST(BankContent, ChunkedAndSlicedWritesGiveTheSameBytes) {
    Json bank = Json::object();
    bank["作物养分"] = Json::object();
    for (int i = 0; i < 300; ++i)
        bank["土壤养分"].push_back(Json{{"省", "山东省"}, {"地块", std::to_string(i)}, {"氮", i * 0.5}});
    bank["施肥技术"] = Json{{"花生", Json::object()}};
    const BankContent content = bank_content(bank);
    std::string chunked;
    ASSERT_TRUE(bank_dump_chunked(content, 100, [&](std::string_view piece) {
        chunked.append(piece);
        return true;
    }));
    std::string sliced;
    BankWriter writer(content);
    while (!writer.next(sliced, 7)) {
    }
    EXPECT_EQ(chunked, json_dump(bank));
    EXPECT_EQ(sliced, json_dump(bank));
}

TEST(BankContent, ParseErrorsAreSaid) {
    std::string why;
    const fs::path path = write_temp("broken.json", R"({"土壤养分": [{"省": "甲"}, )");
    EXPECT_FALSE(read_bank_file(path, &why));
    EXPECT_NE(why.find("JSON 格式错误"), std::string::npos) << why;
    fs::remove(path);
    EXPECT_FALSE(read_bank_file(fs::temp_directory_path() / "sendrilo_no_such_bank", &why));
    EXPECT_EQ(why, "文件无法打开");
}

TEST(RecordTable, CopiesKeepTheirOwnRecords) {
    RecordTable table = RecordTable::of_json(Json::parse(R"([{"省": "甲", "氮": 1}, {"省": "乙"}])"));
    const RecordTable before = table;
    table.set(0, "氮", "<0.1");
    table.set(1, "新键", 2.5);  // a key the copy's records never had
    table.insert(1, Json{{"省", "丙"}});
    table.push_back(Json("不是对象"));
    EXPECT_EQ(json_dump(table.to_json()),
              R"([{"\u7701": "\u7532", "\u6c2e": "<0.1"}, {"\u7701": "\u4e19"}, )"
              R"({"\u7701": "\u4e59", "\u65b0\u952e": 2.5}, "\u4e0d\u662f\u5bf9\u8c61"])");
    EXPECT_EQ(before.to_json(), Json::parse(R"([{"省": "甲", "氮": 1}, {"省": "乙"}])"));
    EXPECT_NE(table, before);

    RecordTable other = before;
    other.set(0, "另一键", 1);  // adds its own key number: the first copy's numbers keep names
    EXPECT_EQ(table[2], Json::parse(R"({"省": "乙", "新键": 2.5})"));
    EXPECT_EQ(other[0], Json::parse(R"({"省": "甲", "氮": 1, "另一键": 1})"));

    table.keep_only({true, false, true});
    EXPECT_EQ(table.size(), 2u);
    EXPECT_EQ(table[1], Json::parse(R"({"省": "乙", "新键": 2.5})"));
    table.erase(0);
    EXPECT_EQ(*table.value(0, "新键"), 2.5);
    EXPECT_FALSE(table.value(0, "氮"));
}

}  // namespace
}  // namespace sendrilo
