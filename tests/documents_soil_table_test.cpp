/*
 * Tests the route of a soil table into the data bank and out again. Files of several formats are
 * decoded into a sparse sheet of cells, header texts are matched to record keys, and the records
 * are appended to the bank unless an equal one is there. The export tests go the other way, from
 * bank to table rows to a workbook, and often read that workbook back through the same importer.
 * Fixtures are read from a fixed folder, while files a test makes go into its temporary folder.
 * Refusals are checked by their reason text, and where a bank is involved also by its unchanged
 * content and changed flag.
 */
#include "commands/soil_table_import.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>
#include <zip.h>

#include <cmath>
#include <fstream>

#include "documents/table_cells.h"
#include "temp_folder.h"
#include "bank_testing.h"

namespace sendrilo {
namespace {

namespace fs = std::filesystem;

// The build must define SENDRILO_TEST_DATA as a string. Tests take fixtures from here and write
// elsewhere, so they can run in any order.
const fs::path kData = SENDRILO_TEST_DATA;

// Binary mode keeps the bytes of zip files as they are. A file that cannot be opened yields an
// empty string, not an error, so a wrong fixture name shows up only in the checks that follow.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

using sendrilo::testing::TempFolder;

// The stream is a temporary, so it is closed at the end of its statement and the file is complete
// before the path is returned. An existing file is overwritten. Folders named inside `name` must
// exist already, because the stream does not create them.
fs::path write_in(const TempFolder& dir, const std::string& name, const std::string& bytes) {
    fs::path p = dir / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
}

// The fixture's four data rows after reading (a title row, a header with units and an empty row
// around them are skipped); the workbook and its .xls copy agree on all but the formula cell.
void expect_title_units_records(const Json& records, const Json& formula_value) {
    // This ASSERT leaves only the helper, not the test that called it. It has to come first
    // because the checks below index records 0 to 3.
    ASSERT_EQ(records.size(), 4u);
    std::vector<std::string> keys;
    // The keys are collected in iteration order and compared as a list, so their order counts as
    // well as their presence: the soil keys first, the source key last.
    for (auto it = records[0].begin(); it != records[0].end(); ++it) keys.push_back(it.key());
    std::vector<std::string> expected_keys = soil_record_keys();
    expected_keys.push_back(kSourceKey);  // file, sheet, row and date: where the values came from
    EXPECT_EQ(keys, expected_keys);
    // The expected prefix ends in ".xls", which is also the start of ".xlsx", so one check serves
    // both fixtures.
    EXPECT_TRUE(records[0][kSourceKey].get<std::string>().starts_with("soil_title_units.xls"));
    EXPECT_NE(records[0][kSourceKey].get<std::string>().find(" 行，"), std::string::npos);
    const Json& r0 = records[0];
    EXPECT_EQ(r0["省"], "山东省");
    EXPECT_EQ(r0["乡"], "大店镇");
    EXPECT_EQ(r0["地块"], "12");  // a plot numbered 12 keeps its name as written
    EXPECT_EQ(r0["氮"], 85.5);  // 碱解氮, not the total 全氮 to its left
    EXPECT_EQ(r0["磷"], 20.1);
    EXPECT_EQ(r0["钾"], 120.0);
    EXPECT_TRUE(r0["钙"].is_number_float());  // a zero stays a number in workbooks
    EXPECT_EQ(r0["钙"], 0.0);
    EXPECT_EQ(r0["有机质"], 15.5);
    EXPECT_EQ(r0["pH"], 6.5);
    EXPECT_EQ(r0["硅"], "");            // no column for it
    // The two rows are equal in content but stand in different places, and the source entry
    // records the row. That is why they are compared with soil_records_equal and not with ==.
    EXPECT_TRUE(soil_records_equal(records[1], records[2]));  // the file's duplicate is read twice
    const Json& r3 = records[3];
    EXPECT_EQ(r3["省"], "河北省");
    EXPECT_EQ(r3["县"], "");
    EXPECT_EQ(r3["有机质"], formula_value);
    EXPECT_EQ(r3["pH"], 7.9);
}

TEST(SoilTableRead, XlsxWithTitleRowUnitsAndFormula) {
    auto read = read_soil_table(kData / "soil_title_units.xlsx");
    // An empty reason means the read succeeded. Refused files carry a text here and no records.
    EXPECT_EQ(read.reason, "");
    // openpyxl stores no result with a formula: the formula text is kept rather than lost.
    // A formula never calculated is no number: stored empty, never its text or 0.
    expect_title_units_records(read.records, "");
}

TEST(SoilTableRead, XlsCopyOfTheSameWorkbook) {
    auto read = read_soil_table(kData / "soil_title_units.xls");
    EXPECT_EQ(read.reason, "");
    // LibreOffice calculated the formula when it wrote the copy.
    expect_title_units_records(read.records, 12.3);
}

// Checks the sheet below the record level, where a cell is a pair of column index and value and
// empty cells and rows are simply absent. Position in `rows` and the row number in the sheet
// therefore drift apart after a gap: entry 5 here is sheet row 6.
TEST(SoilTableRead, DateCellsBecomeSerialDayNumbers) {
    for (const char* name : {"soil_title_units.xlsx", "soil_title_units.xls"}) {
        SCOPED_TRACE(name);
        fs::path p = kData / name;
        // ".xlsx" does not end with ".xls", so this test on the last four characters is enough to
        // tell the two readers apart.
        Sheet sheet = std::string(name).ends_with(".xls") ? read_xls_sheet(p) : read_xlsx_sheet(p);
        EXPECT_EQ(sheet.width, 15u);
        ASSERT_EQ(sheet.rows.size(), 6u);
        EXPECT_EQ(sheet.rows[0].cells.size(), 1u);  // the title row
        EXPECT_EQ(sheet.rows[4].row, 4u);
        EXPECT_EQ(sheet.rows[5].row, 6u);  // the empty row 5 is left out
        // Columns count from 0, so a last cell in column 14 agrees with the width of 15 checked
        // above. The ASSERT keeps the value checks from looking at another column.
        ASSERT_EQ(sheet.rows[2].cells.back().first, 14u);
        EXPECT_EQ(sheet.rows[2].cells.back().second, 45413.0);  // 2024-05-01
        EXPECT_EQ(sheet.rows[5].cells.back().second, 45414.5);  // 2024-05-02 12:00
    }
}

TEST(SoilTableRead, IsoDateAndBooleanCells) {
    Sheet sheet = read_xlsx_sheet(kData / "soil_iso_dates.xlsx");
    ASSERT_EQ(sheet.rows.size(), 2u);
    ASSERT_EQ(sheet.rows[1].cells.size(), 3u);
    // Day 45413 is 2024-05-01 and the fraction .25 is a quarter of a day, 06:00. Dates written as
    // ISO text must end up on the same scale as dates stored as numbers.
    EXPECT_EQ(sheet.rows[1].cells[1].second, 45413.25);
    // A boolean cell must compare equal to the number 1.0, the same form the lab fixtures give for
    // TRUE further down.
    EXPECT_EQ(sheet.rows[1].cells[2].second, 1.0);
}

TEST(SoilTableRead, XlsxReadsTheActiveSheet) {
    auto records = soil_table_records(kData / "soil_active_second.xlsx");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["省"], "新省");
    EXPECT_EQ(records[0]["氮"], 3.0);
}

TEST(SoilTableRead, CsvWithBlankFirstLineAndZeros) {
    auto records = soil_table_records(kData / "soil_blank_first.csv");
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0]["地块"], "12");
    EXPECT_EQ(records[0]["氮"], 85.5);
    EXPECT_EQ(records[0]["钙"], "");  // a zero becomes empty in CSV files
    const Json& r3 = records[3];
    // The comma lies inside quotes and so belongs to the value; splitting there would push the
    // later columns one place to the right. In the next check a doubled quote inside a quoted cell
    // stands for one quote.
    EXPECT_EQ(r3["市"], "保定市,北");
    EXPECT_EQ(r3["县"], "a \"b\"");
    EXPECT_EQ(r3["磷"], "");
    EXPECT_EQ(r3["钾"], "");
}

// JSON text skips the column matching that sheets go through. The dumps must match exactly, so a
// record gets neither the missing soil keys nor a source entry added, and keys unknown to the
// program survive.
TEST(SoilTableRead, JsonTextKeepsItsOwnKeys) {
    auto records = soil_table_records(kData / "soil_own_keys.txt");
    ASSERT_EQ(records.size(), 3u);  // the text element is skipped
    EXPECT_EQ(
        json_dump(records[0]),
        json_dump(Json::parse(R"({"省": "山东省", "地块": "自有键", "氮": 80, "化验员": "李"})")));
    EXPECT_EQ(json_dump(records[1]),
              json_dump(Json::parse(R"({"编号": 7, "备注": "只有自己的键"})")));
}

// One CSV text and what it must give. `first` lists only the values worth checking; with a count
// of 0 it must stay empty, because there is no first record to look into.
struct CsvCase {
    const char* name;
    std::string text;
    std::size_t count;
    std::vector<std::pair<std::string, Json>> first;  // expected values of the first record
};

TEST(SoilTableRead, CsvCases) {
    // The cases cover finding the header below blank lines and one-cell titles, the three line
    // endings, and encodings. Zeros count as empty in CSV, so the row "0,0" has nothing left and
    // is dropped, leaving 山东 as the only record. The bytes \xca\xa1 read as 省 in the GB18030 case,
    // but after a UTF-8 mark the same bytes give no record.
    const std::vector<CsvCase> cases{
        {"blank line and bare title above the header",
         "\n耕地参数表\n省,氮\n山东,5\n",
         1,
         {{"省", "山东"}, {"氮", 5.0}}},
        {"bare title first, then the header", "耕地参数表\n省,氮,钙\n山东,5,0\n", 1,
         {{"省", "山东"}, {"氮", 5.0}, {"钙", ""}}},
        {"byte order mark dropped",
         "\xEF\xBB\xBF省,氮\r\n山东,5\r\n",
         1,
         {{"省", "山东"}, {"氮", 5.0}}},
        {"quoted line break", "省,地块\n\"山\n东\",\"1\"\n", 1, {{"省", "山\n东"}, {"地块", "1"}}},
        {"carriage returns only", "省,氮\r山东,0\r河北,7\r", 2, {{"省", "山东"}, {"氮", ""}}},
        {"no row is full", "省,,氮\n山东,,0\n", 1, {{"省", "山东"}, {"氮", ""}}},
        {"row of zeros dropped", "省,氮\n0,0\n山东,3\n", 1, {{"省", "山东"}}},
        {"numeric header cell is a column without a key", "省,2024\n山东,1\n", 1, {{"省", "山东"}}},
        {"short data row: the missing cells are empty", "省,地块\n山东\n", 1, {{"地块", ""}}},
        {"GB18030", "\xca\xa1,\xb5\xd8\xbf\xe9\n\xc9\xbd\xb6\xab,1\n", 1,
         {{"省", "山东"}, {"地块", "1"}}},
        {"neither UTF-8 nor GB18030", "\xff\xfe,\x80\n1,2\n", 0, {}},
        {"byte order mark on text that is not UTF-8", "\xEF\xBB\xBF\xca\xa1\n1\n", 0, {}},
        {"no column matches", "编号,日期\n1,2\n", 0, {}},
        {"empty file", "", 0, {}},
        {"blank lines only", "\n\n", 0, {}},
    };
    // One folder serves the whole loop. Each round overwrites case.csv, so no text from an earlier
    // case can remain.
    const TempFolder dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto records = soil_table_records(write_in(dir, "case.csv", c.text));
        ASSERT_EQ(records.size(), c.count);
        for (const auto& [key, value] : c.first) EXPECT_EQ(records[0][key], value) << key;
    }
}

TEST(SoilTableRead, LabFormulasAndBooleansComeWithTheirResults) {
    // LibreOffice wrote both: 有机质 = 全碳 × 1.724, a boolean column, a text formula.
    for (const char* name : {"soil_lab_formulas.xlsx", "soil_lab_formulas.xls"}) {
        SCOPED_TRACE(name);
        fs::path p = kData / name;
        auto read = read_soil_table(p);
        EXPECT_EQ(read.reason, "");
        ASSERT_EQ(read.records.size(), 2u);
        const Json& r = read.records[0];
        // Must hold before get<double> below, which throws on a text. It would be a text if the
        // reader kept the formula and not its stored result.
        ASSERT_TRUE(r["有机质"].is_number());
        // The result was computed and stored as a floating-point product, so it is compared within
        // a tolerance. The second record's 17.24 is 10 × 1.724.
        EXPECT_NEAR(r["有机质"].get<double>(), 8.7 * 1.724, 1e-9);
        EXPECT_NEAR(read.records[1]["有机质"].get<double>(), 17.24, 1e-9);
        EXPECT_EQ(r["氮"], 85.5);  // available, not 全氮 1.1
        EXPECT_EQ(r["磷"], 20.1);
        EXPECT_EQ(r["钾"], 120.0);
        EXPECT_EQ(r["pH"], 6.5);  // header "PH"

        // The boolean and text formula columns are checked on the raw sheet. Row 0 is the header,
        // and the data row has all 17 cells filled, so position and column number agree and
        // cells[15] is column 15.
        Sheet sheet = std::string(name).ends_with(".xls") ? read_xls_sheet(p) : read_xlsx_sheet(p);
        ASSERT_EQ(sheet.rows.size(), 3u);
        ASSERT_EQ(sheet.rows[1].cells.size(), 17u);
        EXPECT_EQ(sheet.rows[1].cells[15].second, 1.0);  // TRUE
        EXPECT_EQ(sheet.rows[2].cells[15].second, 0.0);  // FALSE
        EXPECT_EQ(sheet.rows[1].cells[16].second, "地1复检");
    }
}

TEST(SoilTableRead, Gb18030CsvFromExcel) {
    auto read = read_soil_table(kData / "soil_gb18030.csv");
    EXPECT_EQ(read.reason, "");
    ASSERT_EQ(read.records.size(), 1u);  // no empty record for the title line
    const Json& r = read.records[0];
    EXPECT_EQ(r["省"], "山东省");
    EXPECT_EQ(r["地块"], "北坡地");
    EXPECT_EQ(r["氮"], 85.5);
    EXPECT_EQ(r["pH"], 6.5);
}

// `text` (UTF-8) in another encoding, by the system's converter.
std::string encoded(const std::string& text, const char* encoding) {
    // iconv_open takes the target encoding first and the source second. It signals failure with
    // the value -1 cast to its handle type, not with null.
    iconv_t cd = ::iconv_open(encoding, "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << encoding;
    // One byte of UTF-8 becomes at most four bytes: "1" grows from 1 to 4 in UTF-32, while 省 goes
    // from 3 to 4 there and shrinks to 2 in UTF-16. The 8 extra bytes leave room beyond that, so
    // the conversion cannot stop for lack of space.
    std::string out(text.size() * 4 + 8, '\0');
    // iconv wants a pointer to non-const characters although it does not write to the input, hence
    // the cast.
    char* in = const_cast<char*>(text.data());
    char* to = out.data();
    // iconv moves both pointers and counts both sizes down as it works. After the call out_left is
    // the unused tail of the buffer, which the resize below cuts off.
    std::size_t in_left = text.size(), out_left = out.size();
    EXPECT_NE(::iconv(cd, &in, &in_left, &to, &out_left), static_cast<std::size_t>(-1)) << encoding;
    ::iconv_close(cd);
    out.resize(out.size() - out_left);
    return out;
}

// Every encoding the program reads is found with or without its mark, and one it does not read
// (a table from Taiwan, Japan or Korea) is refused, naming those it reads, never imported as
// nonsense.
TEST(SoilTableRead, TextEncodingsAreFoundOrRefused) {
    // A header and two data rows, three sheet rows in all. The Chinese texts and the ASCII digits
    // and commas give the encoding search both kinds of characters to work with.
    const std::string table =
        "省,市,县,乡镇,村,有机质（g/kg）,碱解氮（mg/kg）,pH\n"
        "山东省,临沂市,沂南县,界湖镇,张庄村,12.5,85,6.5\n"
        "河南省,开封市,杞县,城关镇,李新庄村,11.0,90,7.1\n";
    // Marks are put in front by hand, as the LE and BE converters write none. Those for UTF-32
    // need the explicit length 4, since a plain literal would end at its first zero byte. The
    // UTF-32LE mark FF FE 00 00 begins with the UTF-16LE mark FF FE, so a reader that tests the
    // shorter one first would take the wrong encoding.
    const std::vector<std::pair<const char*, std::string>> read{
        {"UTF-8", table},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + table},
        {"GB18030", encoded(table, "GB18030")},
        {"UTF-16LE with mark", "\xFF\xFE" + encoded(table, "UTF-16LE")},
        {"UTF-16BE with mark", "\xFE\xFF" + encoded(table, "UTF-16BE")},
        {"UTF-16LE", encoded(table, "UTF-16LE")},
        {"UTF-16BE", encoded(table, "UTF-16BE")},
        {"UTF-32LE with mark", std::string("\xFF\xFE\0\0", 4) + encoded(table, "UTF-32LE")},
        {"UTF-32BE with mark", std::string("\0\0\xFE\xFF", 4) + encoded(table, "UTF-32BE")},
        {"UTF-32LE", encoded(table, "UTF-32LE")},
        {"UTF-32BE", encoded(table, "UTF-32BE")},
    };
    // The plain UTF-8 bytes give the reference sheet. Each other form must decode to exactly these
    // cells, which covers the texts and not just the row count.
    TableSource expected;
    expected.bytes = table;
    read_text_table(expected, {});
    ASSERT_EQ(expected.sheet.rows.size(), 3u);
    for (const auto& [what, bytes] : read) {
        SCOPED_TRACE(what);
        TableSource source;
        source.bytes = bytes;
        read_text_table(source, {});
        ASSERT_EQ(source.sheet.rows.size(), 3u);
        for (std::size_t r = 0; r < 3; ++r)
            EXPECT_EQ(source.sheet.rows[r].cells, expected.sheet.rows[r].cells);
    }
    // Tables in the languages these encodings serve, so their bytes are realistic. Many such byte
    // pairs are valid GB18030 too, which means that decoding without an error is no proof of the
    // right encoding.
    const std::vector<std::pair<const char*, std::string>> refused{
        {"Big5", encoded("省,市,縣,鄉鎮,村,有機質（g/kg）,鹼解氮（mg/kg）,pH\n"
                         "臺灣省,臺中市,豐原區,南陽里,張莊村,12.5,85,6.5\n", "BIG5")},
        {"Shift-JIS", encoded("都道府県,市区町村,地区,有機物（g/kg）,窒素（mg/kg）,pH\n"
                              "北海道,札幌市,中央区,12.5,85,6.5\n", "SHIFT-JIS")},
        {"EUC-KR", encoded("도,시,군,읍면,마을,유기물,질소,산도\n"
                           "경기도,수원시,팔달구,인계동,새마을,12.5,85,6.5\n", "EUC-KR")},
    };
    for (const auto& [what, bytes] : refused) {
        SCOPED_TRACE(what);
        TableSource source;
        source.bytes = bytes;
        try {
            read_text_table(source, {});
            // Reached only when nothing was thrown. Without it a table that was wrongly accepted
            // would let the test pass.
            ADD_FAILURE() << "read";
        } catch (const TableError& e) {
            EXPECT_NE(std::string(e.what()).find("程序读取 UTF-8、UTF-16、UTF-32 和 GB18030"),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST(SoilTableRead, JsonTextLimitsAreCheckedWhileParsing) {
    // The loop adds kMaxJsonValues zeros and the closing line one more, so the list is over the
    // limit by a single value.
    std::string many = "[";
    for (std::size_t i = 0; i < kMaxJsonValues; ++i) many += "0,";
    many += "0]";
    // Puts `depth` empty lists inside a record inside the outer list, with every bracket closed. A
    // refusal can then only come from the depth: 40 is too deep, and 30 is accepted below.
    auto nested = [](int depth) {
        return "[{\"省\": " + std::string(static_cast<std::size_t>(depth), '[') +
               std::string(static_cast<std::size_t>(depth), ']') + "}]";
    };
    // Each text comes with a part of the message it must cause. Where a line number is expected it
    // counts from 1, as in the NaNE88 case, whose number stands after the line break. The limit of
    // 1000 characters applies to keys as well as values, so both are tried with 1001.
    const std::vector<std::pair<std::string, std::string>> refused{
        {many, "值超过五百万个"},
        {nested(40), "嵌套过深"},
        {"[{\"省\": 1,}]", "不是有效的 JSON"},
        {"[{\"省\": \"甲\",\n \"氮\": NaNE88}]", "第 2 行的“NaNE88”不是 JSON 数字"},
        {"[{\"氮\": NaN}]", "“NaN”不是 JSON 数字"},
        {"[{\"氮\": -Infinity}]", "“-Infinity”不是 JSON 数字"},
        {"[{\"省\": \"" + std::string(1001, 'a') + "\"}]", "第 1 行的文字超过 1000 个字"},
        {"[{\"" + std::string(1001, 'a') + "\": 1}]", "超过 1000 个字"},
    };
    for (const auto& [text, why] : refused) {
        try {
            read_json_text_records(text);
            ADD_FAILURE() << why;
        } catch (const TableError& e) {
            EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
        }
    }
    // The accepted counterparts of two refusals above. The second text has 1000 characters but
    // 3000 bytes, so it passes only if characters are counted, not bytes.
    EXPECT_EQ(read_json_text_records(nested(30)).size(), 1u);
    std::string chinese;  // a thousand characters of three bytes each
    for (int i = 0; i < 1000; ++i) chinese += "长";
    EXPECT_EQ(read_json_text_records("[{\"省\": \"" + chinese + "\"}]").size(), 1u);
}

TEST(SoilTableRead, HeaderMatching) {
    struct Case {
        std::vector<std::string> header;
        std::vector<std::pair<std::string, Json>> expected;
    };
    // Matching ignores case and accepts additions such as 值 or a bracketed pH, yet "Phosphorus"
    // must not match pH just because it starts with the same letters. Where a total and an
    // available value both occur, the available one wins in either order: column 2 for 全氮,碱解氮 and
    // column 1 for 碱解氮,全氮.
    const std::vector<Case> cases{
        {{"地块", "PH"}, {{"pH", 2.0}}},
        {{"地块", "ph值"}, {{"pH", 2.0}}},
        {{"地块", "酸碱度(pH)"}, {{"pH", 2.0}}},
        {{"地块", "Phosphorus"}, {{"pH", ""}}},
        {{"全氮", "碱解氮", "全磷", "有效磷", "全钾", "速效钾"},
         {{"氮", 2.0}, {"磷", 4.0}, {"钾", 6.0}}},
        {{"碱解氮", "全氮"}, {{"氮", 1.0}}},
        {{"全氮(g/kg)", "地块"}, {{"氮", ""}}},  // a total never stands in for the available
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header.front() + "," + c.header.back());
        // The value a record gets is the column's number (1-based), "" for no column.
        ColumnMapping mapping = guess_columns(c.header);
        for (const auto& [key, value] : c.expected) {
            // Starts as "" so that a key without a column compares equal to the expected "". Entry
            // i of the mapping belongs to header cell i, hence the number i + 1.
            Json got = "";
            for (std::size_t i = 0; i < mapping.size(); ++i)
                if (mapping[i].key == key) got = static_cast<double>(i + 1);
            EXPECT_EQ(got, value) << key;
        }
    }
}

TEST(SoilTableRead, ReaderChosenByTheFilesOwnExtension) {
    const TempFolder dir;
    const std::string json = R"([{"省": "山东"}])";
    const std::string csv = "省,氮\n山东,5\n";
    // These folder names contain ".xlsx" and ".csv" to show that only the end of the file's own
    // name decides. They must exist before the case list below is built, because write_in puts
    // files into them.
    fs::create_directories(dir.path() / "旧表.xlsx备份");
    fs::create_directories(dir.path() / "送检.csv批次");
    fs::copy_file(kData / "soil_lab_formulas.xlsx", dir.path() / "化验结果.XLSX");
    // Upper and mixed case endings are accepted. 记录.dat in a folder named after .csv and
    // 记录.xlsx.bak hold valid CSV text but are refused for their last extension.
    const std::vector<std::pair<fs::path, std::size_t>> cases{
        {dir.path() / "化验结果.XLSX", 2},
        {write_in(dir, "旧表.xlsx备份/记录.csv", csv), 1},
        {write_in(dir, "记录.CSV", csv), 1},
        {write_in(dir, "记录.Txt", json), 1},
        {write_in(dir, "送检.csv批次/记录.dat", csv), 0},
        {write_in(dir, "记录.xlsx.bak", csv), 0},
    };
    for (const auto& [path, count] : cases) {
        SCOPED_TRACE(path.filename().string());
        auto read = read_soil_table(path);
        EXPECT_EQ(read.records.size(), count);
        if (count == 0) {
            // The refusal must list the accepted file types, so that the user can tell what to
            // save the table as.
            EXPECT_NE(read.reason.find(".xlsx、.xls、.ods、.csv 或 .txt"), std::string::npos) << read.reason;
        }
    }
}

// Replaces one part of a workbook, the way a damaged or hand-made file would differ.
std::string replace_part(const std::string& xlsx, const char* name, const std::string& content) {
    const TempFolder dir;
    fs::path p = write_in(dir, "book.xlsx", xlsx);
    int err = 0;
    // Flags of 0 open an existing archive for changes and do not create one. The file must
    // therefore have been written by write_in first.
    zip_t* za = zip_open(p.c_str(), 0, &err);
    EXPECT_NE(za, nullptr);
    // The copy comes from malloc because the last argument of zip_source_buffer makes libzip
    // release it with free. libzip reads the data only in zip_close, so the buffer has to live
    // until then. The extra byte avoids asking malloc for 0 bytes when the content is empty; it is
    // not part of the source.
    char* copy = static_cast<char*>(malloc(content.size() + 1));
    memcpy(copy, content.data(), content.size());
    zip_source_t* src = zip_source_buffer(za, copy, content.size(), 1);
    // With the overwrite flag an entry of the same name is replaced rather than refused, and a
    // name that is new is added. On success the archive takes over the source.
    zip_file_add(za, name, src, ZIP_FL_OVERWRITE);
    // The changed archive is written to disk here, so the file must not be read back any earlier.
    zip_close(za);
    return slurp(p);
}

TEST(SoilTableRead, BadInputGivesNothingAndLeavesTheDataBankAlone) {
    std::string xlsx = slurp(kData / "soil_title_units.xlsx");
    // The smallest sound sheet: a header cell 省 and one value. Used whole in sanity.xlsx it gives
    // one record, which shows that replacing a part does not itself break the workbook.
    std::string sheet_xml =
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
        R"(<row r="1"><c r="A1" t="inlineStr"><is><t>省</t></is></c></row>)"
        R"(<row r="2"><c r="A2" t="inlineStr"><is><t>山东</t></is></c></row></sheetData></worksheet>)";
    std::string junk;
    // A fixed formula gives the same junk on each run. Successive bytes go down by 17 modulo 256
    // (13, 252, 235, ...), so all 256 byte values occur before the sequence repeats.
    for (int i = 0; i < 5000; ++i) junk += static_cast<char>((i * 7919 + 13) % 256);
    // All the lists are closed properly, so nothing but the depth is wrong with this text.
    std::string deep = "[{\"省\": " + std::string(100000, '[') + std::string(100000, ']') + "}]";
    // Half a zip file lacks the directory at its end. Cutting 20 characters from the sheet removes
    // its last end tag and most of the one before it. The other cases cover crossed tags, an
    // undefined entity, a shared text index out of range, wrong content behind each extension, and
    // inputs of six million characters that must end in a refusal.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"truncated.xlsx", xlsx.substr(0, xlsx.size() / 2)},
        {"sanity.xlsx", replace_part(xlsx, "xl/worksheets/sheet1.xml", sheet_xml)},
        {"broken_xml.xlsx", replace_part(xlsx, "xl/worksheets/sheet1.xml",
                                         sheet_xml.substr(0, sheet_xml.size() - 20))},
        {"bad_tags.xlsx",
         replace_part(xlsx, "xl/worksheets/sheet1.xml",
                      "<worksheet><sheetData><row><c><v>1</c></v></row></sheetData></worksheet>")},
        {"bad_entity.xlsx",
         replace_part(xlsx, "xl/worksheets/sheet1.xml",
                      "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>&bomb;</t></is></c>"
                      "</row></sheetData></worksheet>")},
        {"doctype.xlsx",
         replace_part(xlsx, "xl/sharedStrings.xml",
                      "<!DOCTYPE x [<!ENTITY a \"aaaa\">]><sst><si><t>&a;</t></si></sst>")},
        {"bad_shared_index.xlsx",
         replace_part(xlsx, "xl/worksheets/sheet1.xml",
                      "<worksheet><sheetData><row><c "
                      "t=\"s\"><v>99999</v></c></row></sheetData></worksheet>")},
        {"no_workbook.xlsx", replace_part(xlsx, "xl/workbook.xml", "<workbook/>")},
        {"junk.xlsx", junk},
        {"junk.xls", junk},
        {"junk.csv", junk},
        {"junk.txt", junk},
        {"empty.xlsx", ""},
        {"empty.xls", ""},
        {"latin1.txt", "[{\"\xe9\": 1}]"},
        {"deep.txt", deep},
        {"not_a_list.txt", R"({"省": "山东"})"},
        {"one_huge_line.csv", "省," + std::string(6'000'000, ',')},
        {"many_values.txt", "[" + std::string(6'000'000, '[') + "]"},
    };
    const TempFolder dir;
    AppState state;
    // Setting the bank's content through test_document leaves the changed flag down, so a raised
    // flag after an import comes from the import.
    test_document(state) = Json::parse(R"({"土壤养分": [{"省": "原有", "氮": 1.0}]})");
    const std::string before = json_dump(test_document(state));
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        fs::path p = write_in(dir, name, bytes);
        ImportCounts counts = import_soil_table(state, p);
        if (name == "sanity.xlsx") {
            // The replacement itself is sound: only its damaged forms must fail.
            EXPECT_EQ(counts.appended, 1u);
            // The successful import has altered the bank and raised its flag. Both are put back,
            // or the comparisons in all later rounds would fail.
            test_document(state) = Json::parse(before);
            set_changed(state, false);
            continue;
        }
        EXPECT_EQ(counts.appended, 0u);
        // A refusal needs a reason for the user. The dump and the flag checked next show that the
        // bank was left as it was and will not ask to be saved.
        EXPECT_NE(counts.reason, "");
        EXPECT_EQ(json_dump(test_document(state)), before);
        EXPECT_FALSE(state.bank.changed());
    }
}

// A part that declares a document type, or refers to entities XML does not define, is refused
// whole: nothing it could expand reaches a record.
TEST(SoilTableRead, HostilePartsAreRefusedWithTheirReason) {
    const std::string xlsx = slurp(kData / "soil_title_units.xlsx");
    // Entities that build on each other: &c; stands for 10 × &b;, each of those for 10 × &a;, each
    // of those for 10 characters, 1000 in all. Each further level would multiply that by ten.
    const std::string laughs =
        "<!DOCTYPE s [<!ENTITY a \"hahahahaha\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>";
    // The text is put in without escaping on purpose, so that references and stray markup reach
    // the XML reader as given.
    auto sheet = [](const std::string& text) {
        return "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>" + text +
               "</t></is></c></row></sheetData></worksheet>";
    };
    // The workbook part to replace, its new content, and the exact reason expected.
    struct Case {
        const char* part;
        std::string xml;
        const char* reason;
    };
    // Document types are refused even when they declare nothing, and in both the sheet and the
    // shared texts. The numbers 0, D800 and 110000 name no XML character: the null character, half
    // of a surrogate pair, and the first value past the last code point 10FFFF. The last three
    // cases are about the document's shape: two roots, text after the root, and a sudden end.
    const std::vector<Case> cases{
        {"xl/worksheets/sheet1.xml", laughs + sheet("&c;"), "XML 内容损坏：不支持的声明"},
        {"xl/sharedStrings.xml", laughs + "<sst><si><t>&c;</t></si></sst>",
         "XML 内容损坏：不支持的声明"},
        {"xl/worksheets/sheet1.xml",
         "<!DOCTYPE s [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" + sheet("&x;"),
         "XML 内容损坏：不支持的声明"},
        {"xl/worksheets/sheet1.xml", "<!DOCTYPE worksheet>" + sheet("a"),
         "XML 内容损坏：不支持的声明"},
        {"xl/worksheets/sheet1.xml", sheet("&xxe;"), "XML 内容损坏：未知实体"},
        {"xl/sharedStrings.xml", "<sst><si><t>&xxe;</t></si></sst>", "XML 内容损坏：未知实体"},
        {"xl/worksheets/sheet1.xml", sheet("a & b"), "XML 内容损坏：实体引用"},
        {"xl/worksheets/sheet1.xml", sheet("&#0;"), "XML 内容损坏：字符引用"},
        {"xl/worksheets/sheet1.xml", sheet("&#xD800;"), "XML 内容损坏：字符引用"},
        {"xl/worksheets/sheet1.xml", sheet("&#x110000;"), "XML 内容损坏：字符引用"},
        {"xl/worksheets/sheet1.xml", sheet("a") + sheet("b"), "XML 内容损坏：多个根元素"},
        {"xl/worksheets/sheet1.xml", sheet("a") + "b", "XML 内容损坏：根元素外的文本"},
        {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row>", "XML 内容损坏：内容不完整"},
    };
    TempFolder dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        auto read = read_soil_table(write_in(dir, "book.xlsx", replace_part(xlsx, c.part, c.xml)));
        // The whole reason is compared, not a part of it, so a case cannot pass by being refused
        // on other grounds.
        EXPECT_EQ(read.reason, c.reason);
        EXPECT_TRUE(read.records.empty());
    }
}

// Cell texts as the workbook holds them: entities and character references resolved, white
// space kept, CDATA taken as it stands, phonetic reading aids left out, prefixed names read.
TEST(SoilTableRead, CellTextsComeOutAsWritten) {
    // Line breaks and indentation between the tags must not reach a cell, while the blanks inside
    // a text element must. Element names carry the prefix x:, which the reader has to look past,
    // and the reference inside the comment must not be refused as an unknown entity.
    const std::string sheet_xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<!-- &unknown; in a comment is no reference -->\r\n<x:sheetData>\r\n  <x:row r=\"1\">\r\n"
        "    <x:c r=\"A1\" t=\"inlineStr\">"
        "<x:is><x:t xml:space=\"preserve\">  两端 </x:t></x:is></x:c>\r\n"
        "    <x:c r=\"B1\" t=\"inlineStr\"><x:is><x:t> </x:t></x:is></x:c>\r\n"
        "    <x:c r=\"C1\" t=\"inlineStr\">"
        "<x:is><x:t>a&amp;b&#x4E2D;&#25991;&lt;</x:t></x:is></x:c>\r\n"
        "    <x:c r=\"D1\" t=\"inlineStr\"><x:is><x:t><![CDATA[x&y]]>\r\nz</x:t></x:is></x:c>\r\n"
        "    <x:c r=\"E1\" t=\"s\"><x:v>0</x:v></x:c>\r\n"
        "    <x:c r=\"F1\"><x:f>IF(A1=\"&lt;\",\"a\",\"b\")</x:f></x:c>\r\n"
        "    <x:c r=\"G1\" t=\"inlineStr\"><x:is><x:t>甲<!-- c --> 乙</x:t></x:is></x:c>\r\n"
        "  </x:row>\r\n</x:sheetData></x:worksheet>";
    // A shared text in two formatted runs, joined to "花 生" with the blank of the second run kept.
    // The rPh element holds the reading aid, and its text must not be appended.
    const std::string sst =
        "<sst><si><r><t>花</t></r><r><t xml:space=\"preserve\"> 生</t></r>"
        "<rPh sb=\"0\" eb=\"1\"><t>huā</t></rPh></si></sst>";
    std::string xlsx = slurp(kData / "soil_title_units.xlsx");
    xlsx = replace_part(xlsx, "xl/worksheets/sheet1.xml", sheet_xml);
    // Works on the result of the replacement before it, so the final workbook holds both new
    // parts.
    xlsx = replace_part(xlsx, "xl/sharedStrings.xml", sst);
    Sheet sheet = read_xlsx_bytes(xlsx);
    ASSERT_EQ(sheet.rows.size(), 1u);
    std::vector<Json> texts;
    for (const auto& cell : sheet.rows[0].cells) texts.push_back(cell.second);
    // D1 ends in \n because XML turns the pair \r\n into a single line break. F1 has a formula but
    // no stored result, so the sheet gives the formula text with "=" in front; a record built from
    // such a cell holds "" instead.
    const std::vector<Json> expected{
        "  两端 ", " ", "a&b中文<", "x&y\nz", "花 生", "=IF(A1=\"<\",\"a\",\"b\")", "甲 乙"};
    EXPECT_EQ(texts, expected);
}

// Runs nested tens of thousands deep, in an inline and in a shared string: read, not a crash.
TEST(SoilTableRead, DeeplyNestedRunsAreRead) {
    // A reader that calls itself once per level would need 60000 nested calls for this and could
    // run out of stack.
    const int depth = 60000;
    std::string nested;
    for (int i = 0; i < depth; ++i) nested += "<r>";
    nested += "<t>深</t>";
    for (int i = 0; i < depth; ++i) nested += "</r>";
    // A1 holds the nested runs in the sheet itself and B1 points to the same runs among the shared
    // texts, so both ways of reading text are tried.
    const std::string sheet_xml =
        "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is>" + nested +
        "</is></c><c r=\"B1\" t=\"s\"><v>0</v></c></row></sheetData></worksheet>";
    std::string xlsx = slurp(kData / "soil_title_units.xlsx");
    xlsx = replace_part(xlsx, "xl/worksheets/sheet1.xml", sheet_xml);
    xlsx = replace_part(xlsx, "xl/sharedStrings.xml", "<sst><si>" + nested + "</si></sst>");
    const Sheet sheet = read_xlsx_bytes(xlsx);
    ASSERT_EQ(sheet.rows.size(), 1u);
    ASSERT_EQ(sheet.rows[0].cells.size(), 2u);
    EXPECT_EQ(sheet.rows[0].cells[0].second, "深");
    EXPECT_EQ(sheet.rows[0].cells[1].second, "深");
}

// One long shared text behind every cell: a small file that would fill gigabytes is refused,
// a table whose texts stay within the budget is read.
TEST(SoilTableRead, ATextSharedByTooManyCellsIsRefused) {
    // 3000 rows of 24 cells, A to X, make 72000 cells that all refer to shared text 0.
    std::string sheet_xml = "<worksheet><sheetData>";
    for (int r = 1; r <= 3000; ++r) {
        sheet_xml += "<row r=\"" + std::to_string(r) + "\">";
        for (char c = 'A'; c < 'A' + 24; ++c)
            sheet_xml += std::string("<c r=\"") + c + std::to_string(r) + "\" t=\"s\"><v>0</v></c>";
        sheet_xml += "</row>";
    }
    sheet_xml += "</sheetData></worksheet>";
    std::string xlsx = replace_part(slurp(kData / "soil_title_units.xlsx"),
                                    "xl/worksheets/sheet1.xml", sheet_xml);
    // 72000 × 900 is 64.8 million characters, just under 64 MB (67,108,864), and 72000 × 1000 is
    // 72 million, just over. The budget has to count the text once for each cell that shows it, as
    // the shared text itself is tiny.
    for (std::size_t chars : {900u, 1000u}) {
        SCOPED_TRACE(chars);
        const std::string book = replace_part(
            xlsx, "xl/sharedStrings.xml", "<sst><si><t>" + std::string(chars, 'a') + "</t></si></sst>");
        // Both books stay under 200 kB when packed, so a limit on the file size would not catch
        // the larger one.
        ASSERT_LT(book.size(), 200'000u);
        try {
            EXPECT_EQ(read_xlsx_bytes(book).rows.size(), 3000u);
            // Together with its counterpart in the catch block this ties each outcome to its
            // length: reading is right only for 900 characters, a refusal only for 1000.
            EXPECT_EQ(chars, 900u);
        } catch (const TableError& e) {
            EXPECT_EQ(chars, 1000u);
            EXPECT_NE(std::string(e.what()).find("表格中的文字共超过 64 MB"), std::string::npos)
                << e.what();
        }
    }
}

// A sheet of more than a megabyte is read a slice at a time. No row may be lost or read twice
// where slices meet, also when a row's end tag in a comment stands where a slice would end.
TEST(SoilTableRead, LargeSheetKeepsEveryRowAcrossSlices) {
    const std::string xlsx = slurp(kData / "soil_title_units.xlsx");
    for (bool end_tag_in_comment : {false, true}) {
        SCOPED_TRACE(end_tag_in_comment);
        std::string rows;
        int n = 0;
        // Row n holds the number n in column A and the text 地块n in column B. A lost, doubled or
        // swapped row thus shows up in the values as well as in the count.
        auto add_row = [&] {
            std::string r = std::to_string(++n);
            rows += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + r + "</v></c><c r=\"B" + r +
                    "\" t=\"inlineStr\"><is><t>地块" + r + "</t></is></c></row>";
        };
        while (rows.size() < (std::size_t{1} << 20) - 100) add_row();
        // The rows so far end close to the first megabyte, so the comment begins about there and
        // its </row> follows 200 blanks later. A reader that looks for the tag text alone would
        // cut the sheet inside the comment. More rows follow, up to 2.5 megabytes, so further
        // slices are needed.
        if (end_tag_in_comment) rows += "<!--" + std::string(200, ' ') + "</row>-->";
        while (rows.size() < (std::size_t{5} << 19)) add_row();
        std::vector<int> shown;
        Sheet sheet = read_xlsx_bytes(
            replace_part(xlsx, "xl/worksheets/sheet1.xml",
                         "<worksheet><sheetData>" + rows + "</sheetData></worksheet>"),
            [&](int percent) { shown.push_back(percent); });
        ASSERT_EQ(sheet.rows.size(), static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const SheetRow& row = sheet.rows[static_cast<std::size_t>(i)];
            // Row numbers are 1-based in the file and 0-based in the sheet, so row i carries the
            // value i + 1.
            ASSERT_EQ(row.row, static_cast<std::uint32_t>(i));
            ASSERT_EQ(row.cells.size(), 2u);
            ASSERT_EQ(row.cells[0].second, static_cast<double>(i + 1));
            ASSERT_EQ(row.cells[1].second, "地块" + std::to_string(i + 1));
        }
        // Rising, and while the rows are read unless the whole sheet had to be read again.
        EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
        if (!end_tag_in_comment) {
            EXPECT_GE(shown.size(), 5u);
        }
    }
}

TEST(SoilRecords, AppendSkipsRecordsAlreadyThere) {
    AppState state;
    test_document(state) = Json::parse(R"({"土壤养分": [
        {"省": "山东", "氮": 0, "pH": ""},
        {"省": "河北", "氮": 5.0, "pH": 7.0}
    ]})");
    // The first record matches although its 氮 is 0.0 and the bank has 0, and the second although
    // its keys are in another order. The third is new, the fourth repeats it within the same
    // batch, and the fifth differs by type, as the text "1.0" is not the number 1.0.
    Json incoming = Json::parse(R"([
        {"省": "山东", "氮": 0.0, "pH": ""},
        {"pH": 7.0, "氮": 5.0, "省": "河北"},
        {"省": "河南", "氮": 1.0, "pH": ""},
        {"省": "河南", "氮": 1.0, "pH": ""},
        {"省": "河南", "氮": "1.0", "pH": ""}
    ])");
    ImportCounts counts = append_soil_records(state, incoming);
    EXPECT_EQ(counts.read, 5u);
    EXPECT_EQ(counts.appended, 2u);  // the new 河南 once, and the one whose 氮 is a text
    EXPECT_EQ(counts.skipped, 3u);
    EXPECT_TRUE(state.bank.changed());
    const Json soil = state.bank.document()["土壤养分"];
    ASSERT_EQ(soil.size(), 4u);
    EXPECT_EQ(soil[3]["氮"], "1.0");

    // With the flag lowered, the same batch is appended again. Since nothing new goes in, the flag
    // must stay down, or the user would be asked to save an unchanged bank.
    set_changed(state, false);
    counts = append_soil_records(state, incoming);
    EXPECT_EQ(counts.appended, 0u);
    EXPECT_FALSE(state.bank.changed());
}

TEST(SoilRecords, MissingSectionIsCreatedAndAForeignOneRefused) {
    AppState state;
    // The bank has another section but no 土壤养分, so the append has to create the list first.
    test_document(state) = Json::parse(R"({"临界养分": {}})");
    EXPECT_EQ(append_soil_records(state, Json::parse(R"([{"省": "山东"}])")).appended, 1u);
    EXPECT_EQ(test_document(state)["土壤养分"].size(), 1u);

    // The section exists but is an object, not a list. It is refused and kept as found, because
    // replacing it would destroy data the program does not understand.
    test_document(state) = Json::parse(R"({"土壤养分": {"不是": "列表"}})");
    set_changed(state, false);
    ImportCounts counts = append_soil_records(state, Json::parse(R"([{"省": "山东"}])"));
    EXPECT_EQ(counts.appended, 0u);
    EXPECT_NE(counts.reason, "");
    EXPECT_EQ(test_document(state)["土壤养分"], Json::parse(R"({"不是": "列表"})"));
    EXPECT_FALSE(state.bank.changed());
}

TEST(SoilRecords, FixtureDuplicatesAppendedOnce) {
    AppState state;
    test_document(state) = Json::parse(R"({"土壤养分": []})");
    // The fixture has four data rows, two of them equal, so three records go in. The text file
    // then brings two new ones, five in total.
    EXPECT_EQ(import_soil_table(state, kData / "soil_title_units.xlsx").appended, 3u);
    ImportCounts counts = import_soil_table(state, kData / "soil_own_keys.txt");
    EXPECT_EQ(counts.appended, 2u);
    EXPECT_EQ(counts.skipped, 1u);  // the same record with its keys in another order
    EXPECT_EQ(test_document(state)["土壤养分"].size(), 5u);
}

// Three records with separate roles. The first mixes forms of a value: number as text, integer,
// detection limit, empty. The second already has the form an import produces, so a re-import
// recognises it. The third has keys of its own and a NaN; json_parse accepts that here, whereas
// the import of JSON text refuses it.
Json export_fixture_bank() {
    return *json_parse(R"({"土壤养分": [
        {"省": "山东", "市": "临沂", "县": "莒南", "乡": "大店", "村": "张庄", "屯": "东", "地块": "12",
         "氮": "85.5", "磷": 20, "钾": "<0.1", "钙": "", "镁": 0, "硫": "", "硼": "", "钼": "", "铁": "",
         "锌": "", "铜": "", "锰": "", "氯": "", "钴": "", "硅": 1.5, "硒": 0.3, "钠": "", "有机质": 12.0,
         "pH": 6.5},
        {"省": "河北", "市": "保定", "县": "", "乡": "", "村": "", "屯": "", "地块": "南洼",
         "氮": 60.0, "磷": "", "钾": "", "钙": "", "镁": "", "硫": "", "硼": "", "钼": "", "铁": "",
         "锌": "", "铜": "", "锰": "", "氯": "", "钴": "", "硅": "", "硒": "", "钠": "", "有机质": "",
         "pH": 7.0},
        {"省": "自有键", "化验员": "李", "氮": NaN}
    ]})");
}

TEST(SoilExport, TableConvertsSoilValuesAndKeepsWhatDoesNotRead) {
    AppState state;
    test_document(state) = export_fixture_bank();
    const std::string unchanged = json_dump(state.bank.document());
    // Called only for its effects, of which there must be none: the result is thrown away and the
    // bank compared with its earlier dump.
    耕地参数表(state);
    EXPECT_EQ(json_dump(state.bank.document()), unchanged);  // building the table writes nothing
    EXPECT_FALSE(state.bank.changed());
    // This call, and not the building of a table, rewrites values in the bank, so the flag goes up
    // only now.
    store_soil_values_as_numbers(state);
    EXPECT_TRUE(state.bank.changed());
    auto table = 耕地参数表(state);
    ASSERT_EQ(table.size(), 4u);
    // No record here has plot details such as area or telephone, so only the 24 basic columns
    // appear.
    EXPECT_EQ(table[0].size(), 24u);
    EXPECT_EQ(table[0][21], "有机质");
    EXPECT_EQ(table[0][23], "硅");
    EXPECT_EQ(table[1][6], "12");  // locations as they are
    EXPECT_EQ(table[1][7], 85.5);
    EXPECT_EQ(table[1][9], "<0.1");  // a detection limit as written: a re-import reads it
    EXPECT_EQ(table[3][0], "自有键");
    // The rows chosen in 地块一览: only those, in the order given.
    const std::vector<std::size_t> chosen{2, 0};
    const auto some = 耕地参数表(state, &chosen);
    ASSERT_EQ(some.size(), 3u);
    EXPECT_EQ(some[1][0], "自有键");
    EXPECT_EQ(some[2], table[1]);
    EXPECT_EQ(table[3][1], "");  // a missing key is an empty cell

    const Json soil = state.bank.document()["土壤养分"];
    // The text "85.5" has become a number, and the integers 20 and 0 floating-point numbers.
    // "<0.1" and "" do not read as numbers and stay as they are.
    EXPECT_EQ(soil[0]["氮"], 85.5);
    EXPECT_TRUE(soil[0]["磷"].is_number_float());
    EXPECT_TRUE(soil[0]["镁"].is_number_float());
    EXPECT_EQ(soil[0]["钾"], "<0.1");  // not destroyed
    EXPECT_EQ(soil[0]["钙"], "");
    EXPECT_EQ(soil[0]["硒"], 0.3);  // not exported, still kept
    EXPECT_EQ(soil[0]["地块"], "12");
    EXPECT_EQ(soil[2].size(), 3u);  // no keys added to a record of its own
}

TEST(SoilExport, WorkbookReadsBackAndReimportsOnlyChangedRecords) {
    AppState state;
    test_document(state) = export_fixture_bank();
    const TempFolder dir;
    fs::path file = dir.path() / kExportFileName;
    // A file already stands at the target, so the export has to replace it, not only create a new
    // one.
    std::ofstream(file) << "旧文件";
    // store_soil_values_as_numbers is not called here. The text "85.5" still reaches the sheet as
    // a number, while the bank keeps the text.
    auto table = 耕地参数表(state);
    ASSERT_TRUE(write_soil_workbook(table, file));

    Sheet sheet = read_xlsx_sheet(file);
    EXPECT_EQ(sheet.width, 24u);
    ASSERT_EQ(sheet.rows.size(), 4u);
    EXPECT_EQ(sheet.rows[0].cells.size(), 24u);
    EXPECT_EQ(sheet.rows[0].cells[0].second, "省");
    EXPECT_EQ(sheet.rows[1].cells[6].second, "12");
    EXPECT_EQ(sheet.rows[1].cells[7].second, 85.5);
    EXPECT_EQ(sheet.rows[1].cells[9].first, 9u);  // the detection limit's text
    EXPECT_EQ(sheet.rows[1].cells[9].second, "<0.1");
    // Column 10, 钙, is empty and has no cell, so the cell at position 10 belongs to column 11, 镁.
    EXPECT_EQ(sheet.rows[1].cells[10].first, 11u);  // "" is an empty cell, 0.0 is not
    EXPECT_EQ(sheet.rows[1].cells[10].second, 0.0);
    // Of the third record only 省 is left: 化验员 is not a column of the table, and its other columns
    // are empty.
    EXPECT_EQ(sheet.rows[3].cells.size(), 1u);  // NaN cannot be stored: empty
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename(), kExportFileName);  // no temporary file left

    // Records come back as their re-read form: the one with 硒 and a soil value as text and the
    // one with keys of its own differ; the 河北 record is already there.
    ImportCounts counts = import_soil_table(state, file);
    EXPECT_EQ(counts.read, 3u);
    EXPECT_EQ(counts.appended, 2u);
    EXPECT_EQ(counts.skipped, 1u);
    const Json soil = state.bank.document()["土壤养分"];
    // The three original records keep places 0 to 2, so index 3 is the first one appended. Its 硒
    // is "" because that value is not among the exported columns.
    EXPECT_EQ(soil[3]["地块"], "12");
    EXPECT_EQ(soil[3]["硒"], "");
}

TEST(SoilExport, UnwritableFolderReportsAndLeavesNoFile) {
    AppState state;
    test_document(state) = export_fixture_bank();
    const TempFolder dir;
    // The parent folder does not exist. The export reports this in its result and does not create
    // the folder.
    SaveResult r =
        write_soil_workbook(耕地参数表(state), dir.path() / "没有这个文件夹" / kExportFileName);
    EXPECT_FALSE(r);
    EXPECT_NE(r.reason, "");
}

TEST(SoilExport, TextsAWorksheetCannotHoldAreMadeSafe) {
    AppState state;
    std::string long_text(40000, 'a');
    // Four kinds of text that XML or a cell cannot take: a control character, a byte that is not
    // UTF-8, a text of 40000 characters, and the code points FFFE and FFFF, written here as their
    // UTF-8 bytes.
    test_document(state) = {
        {"土壤养分", Json::array({Json{{"省", "控\x01制"},
                                       {"市", "坏\xff"},
                                       {"县", long_text},
                                       {"乡", "甲\xEF\xBF\xBE乙\xEF\xBF\xBF"}}})}};
    const TempFolder dir;
    fs::path file = dir.path() / kExportFileName;
    ASSERT_TRUE(write_soil_workbook(耕地参数表(state), file));
    Sheet sheet = read_xlsx_sheet(file, {}, SIZE_MAX);
    ASSERT_EQ(sheet.rows.size(), 2u);
    // The control character becomes a blank, the invalid byte and the two code points become the
    // replacement character U+FFFD, and the long text is cut to 32767 characters, the most a
    // worksheet cell can hold.
    EXPECT_EQ(sheet.rows[1].cells[0].second, "控 制");
    EXPECT_EQ(sheet.rows[1].cells[1].second, "坏\xEF\xBF\xBD");
    EXPECT_EQ(sheet.rows[1].cells[2].second.get<std::string>().size(), 32767u);
    EXPECT_EQ(sheet.rows[1].cells[3].second, "甲\xEF\xBF\xBD乙\xEF\xBF\xBD");
    // Only the exported copy is shortened; the bank still has all 40000 characters.
    EXPECT_EQ(test_document(state)["土壤养分"][0]["县"], long_text);
}

// The plot's area, farmer, telephone and position travel with the export, so that a re-import
// keeps them; the telephone stays the text it is, leading zero and all.
TEST(SoilExport, PlotDetailsGoOutAndComeBack) {
    AppState state;
    // One telephone is a text with a leading zero, which would be lost if it were taken for a
    // number. The other is stored as a number and has to come out as text.
    test_document(state) = *json_parse(R"({"土壤养分": [
        {"省": "山东", "村": "张庄", "地块": "1", "氮": 60.5, "面积": 2.5, "户主": "张三",
         "联系电话": "05398123456", "经度": 118.25, "纬度": 35.5},
        {"省": "山东", "村": "张庄", "地块": "2", "氮": 70.0, "面积": 1.0, "户主": "李四",
         "联系电话": 13912345678, "经度": 118.5, "纬度": 35.25}
    ]})");
    store_soil_values_as_numbers(state);
    EXPECT_EQ(test_document(state)["土壤养分"][0]["联系电话"], "05398123456");
    const auto table = 耕地参数表(state);
    // The five plot details follow the 24 basic columns, at indexes 24 to 28, because these
    // records have them.
    ASSERT_EQ(table[0].size(), 29u);
    EXPECT_EQ(table[0][24], "面积");
    EXPECT_EQ(table[0][28], "纬度");
    EXPECT_EQ(table[2][26], "13912345678");  // a number written as the telephone's text
    const TempFolder dir;
    const fs::path file = dir.path() / kExportFileName;
    ASSERT_TRUE(write_soil_workbook(table, file));

    // A second, empty bank takes the import, so the values checked below can only have come
    // through the file.
    AppState other;
    test_document(other) = Json::parse(R"({"土壤养分": []})");
    ASSERT_EQ(import_soil_table(other, file).appended, 2u);
    const Json back = test_document(other)["土壤养分"];
    EXPECT_EQ(back[0]["面积"], 2.5);
    EXPECT_EQ(back[0]["户主"], "张三");
    EXPECT_EQ(back[0]["联系电话"], "05398123456");
    EXPECT_EQ(back[0]["经度"], 118.25);
    EXPECT_EQ(back[0]["纬度"], 35.5);
    EXPECT_EQ(back[1]["联系电话"], "13912345678");
}

// A sheet of many compressed blocks, texts that need escaping or keep their blanks, places kept
// once as shared texts: read back cell for cell as written.
TEST(SoilExport, ALargeSheetReadsBackCellForCell) {
    TableRows table(1);
    for (const auto& column : export_columns()) table[0].push_back(column);
    // \r needs care: an XML reader turns a bare one into \n, so it has to be written as a
    // character reference to come back unchanged.
    const std::vector<std::string> texts{"张庄", " 前有空格", "后有空格 ", "A&B<C>\"D\"", "回车\r换行\n"};
    // The six place columns draw on five texts and at most eight endings, so 72000 cells share 40
    // texts or fewer. Column 6 differs in each row. The rest mix gaps, detection limits and
    // numbers: with r = 4 and c = 7 the sum 11 gives a gap, with r = 6 the sum 13 gives "<0.1".
    // The thirds have no short decimal form, so they match again only if written with full
    // precision.
    for (int r = 0; r < 12000; ++r) {
        TableRow row;
        for (std::size_t c = 0; c < export_columns().size(); ++c) {
            if (c < 6)
                row.push_back(Json(texts[(r / 7 + c) % texts.size()] + std::to_string(r % (c + 3))));
            else if (c == 6)
                row.push_back(Json("地块" + std::to_string(r)));
            else if ((r + c) % 11 == 0)
                row.push_back(Json(""));  // no cell
            else if ((r + c) % 13 == 0)
                row.push_back(Json("<0.1"));
            else
                row.push_back(Json(r * 0.001 + static_cast<double>(c) / 3.0));
        }
        table.push_back(std::move(row));
    }
    const TempFolder dir;
    const fs::path file = dir.path() / kExportFileName;
    ASSERT_TRUE(write_soil_workbook(table, file));
    ASSERT_GT(fs::file_size(file), std::size_t{1} << 20);  // beyond one block
    const Sheet sheet = read_xlsx_sheet(file, {}, SIZE_MAX);
    ASSERT_EQ(sheet.rows.size(), table.size());
    for (std::size_t r = 0; r < table.size(); ++r) {
        // `at` counts the cells present and moves on only for table values that are not empty. If
        // column 7 is empty, column 8 must be found as cell 7 and still carry column number 8.
        std::size_t at = 0;
        for (std::size_t c = 0; c < table[r].size(); ++c) {
            if (table[r][c] == Json("")) continue;
            ASSERT_LT(at, sheet.rows[r].cells.size()) << r;
            EXPECT_EQ(sheet.rows[r].cells[at].first, c) << r;
            ASSERT_EQ(sheet.rows[r].cells[at].second, table[r][c]) << r << " " << c;
            ++at;
        }
        // All cells must have been used up, so one written for an empty value would be noticed.
        EXPECT_EQ(at, sheet.rows[r].cells.size()) << r;
    }
}

TEST(TableCells, IsoDates) {
    // Days count from 1900-01-01 as 1. The step from 59 to 61 between 28 February and 1 March is
    // there because the 1900 system gives number 60 to a 29 February that did not exist. In the
    // 1904 system 1 January is day 0, so the second is 1. Times are fractions: 18:00 is 0.75, and
    // a time without a date has no whole part.
    const std::vector<std::tuple<const char*, bool, double>> cases{
        {"1900-01-01", false, 1.0},
        {"1900-02-28", false, 59.0},
        {"1900-03-01", false, 61.0},
        {"2024-05-01", false, 45413.0},
        {"2024-05-01T06:00:00", false, 45413.25},
        {"2024-05-01 18:00", false, 45413.75},
        {"12:00:00", false, 0.5},
        {"1904-01-02", true, 1.0},
    };
    for (const auto& [text, d1904, serial] : cases) {
        SCOPED_TRACE(text);
        auto v = iso_date_serial(text, d1904);
        ASSERT_TRUE(v);
        EXPECT_DOUBLE_EQ(*v, serial);
    }
    // A month of 13, slashes as separators, words and left-over characters after a good date give
    // no value, rather than a guess from the part that could be read.
    for (const char* bad : {"", "2024-13-01", "2024/05/01", "五月", "2024-05-01X"})
        EXPECT_FALSE(iso_date_serial(bad, false)) << bad;
}

// What a date or percentage cell shows: a plot number "3-1" taken for a date is stored as this
// text, a percentage as the number a person reads.
TEST(TableCells, NumbersAsTheSheetShowsThem) {
    // One serial number under several format codes shows that the code alone decides the text. The
    // letter m means months next to a day or year but minutes after an hour, and "mm/dd/yy
    // hh:mm:ss" uses both. The prefix [$-804] names a locale and prints nothing itself.
    const std::vector<std::tuple<double, const char*, const char*>> cases{
        {46082, "m\"月\"d\"日\"", "3月1日"},
        {46082, "yyyy-mm-dd", "2026-03-01"},
        {46082, "d-mmm", "1-Mar"},
        {46082, "[$-804]yyyy\"年\"m\"月\"d\"日\" aaaa", "2026年3月1日 星期日"},
        {45413.75, "yyyy/m/d h:mm", "2024/5/1 18:00"},
        {45413.75, "h:mm AM/PM", "6:00 PM"},
        {45413.5, "mm/dd/yy hh:mm:ss", "05/01/24 12:00:00"},
        {60, "yyyy-mm-dd", "1900-02-29"},  // the 1900 system's day that never was
        {59, "yyyy-mm-dd", "1900-02-28"},
        {61, "yyyy-mm-dd", "1900-03-01"},
    };
    for (const auto& [serial, code, shown] : cases) EXPECT_EQ(date_shown(serial, code, false), shown) << code;
    // Day 1 is 2 January in the 1904 system, though it is 1 January in the 1900 system.
    EXPECT_EQ(date_shown(1, "yyyy-mm-dd", true), "1904-01-02");
    for (const char* code : {"yyyy-mm-dd", "m\"月\"d\"日\"", "[h]:mm", "h:mm;@"})
        EXPECT_TRUE(is_date_format(code)) << code;
    // Letters count as date codes only outside quotes and brackets: "day" is literal text and
    // [Red] a colour, although both contain a d.
    for (const char* code : {"General", "0.00", "#,##0", "\"day\"0", "[Red]0.0", "@", ""})
        EXPECT_FALSE(is_date_format(code)) << code;
    EXPECT_EQ(builtin_date_format(58), "m\"月\"d\"日\"");
    EXPECT_EQ(builtin_date_format(2), "");
    // The sign may stand in any section, but a quoted or backslashed % is plain text and does not
    // scale the value. A date code followed by % is no percentage either.
    for (const char* code : {"0.00%", "0%", "[Red]0.0%;-0.0%"}) EXPECT_TRUE(cell_format(code).percent) << code;
    for (const char* code : {"0.00\"%\"", "0.00\\%", "0.00", "yyyy%"}) EXPECT_FALSE(cell_format(code).percent) << code;
    EXPECT_TRUE(builtin_cell_format(10).percent);
    EXPECT_EQ(percent_shown(0.0152), "1.52%");
    EXPECT_EQ(percent_shown(0.125), "12.5%");
}

TEST(TableCells, SharedFormulaMovesRelativeReferences) {
    // The two numbers are the shift in rows and in columns. Moving 2 down and 1 right turns B2
    // into C4 and C3 into D5, while $A$1 stays; with a single $ only the other half moves. LOG10
    // looks like a cell name but is a function, and quoted texts and sheet names are left alone. A
    // reference pushed above row 1 becomes #REF!.
    const std::vector<std::tuple<const char*, long long, long long, const char*>> cases{
        {"A2*2", 1, 0, "A3*2"},
        {"SUM($A$1:B2)+LOG10(C3)", 2, 1, "SUM($A$1:C4)+LOG10(D5)"},
        {"\"A1\"&'Sheet 1'!A1", 1, 1, "\"A1\"&'Sheet 1'!B2"},
        {"A1", -1, 0, "#REF!"},
        {"$A1+A$1", 3, 3, "$A4+D$1"},
    };
    for (const auto& [formula, dr, dc, expected] : cases)
        EXPECT_EQ(shift_formula(formula, dr, dc), expected) << formula;
}

}  // namespace
}  // namespace sendrilo
