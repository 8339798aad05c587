#include "commands/soil_table_import.h"

#include <gtest/gtest.h>

#include <fstream>

#include "bank_testing.h"
#include "temp_folder.h"

namespace sendrilo {
namespace {

namespace fs = std::filesystem;
const fs::path kData = SENDRILO_TEST_DATA;
using testing::TempFolder;

fs::path write_in(const TempFolder& dir, const std::string& name, const std::string& bytes) {
    fs::path p = dir / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
}

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The county table as openpyxl, Python's csv with semicolons and "Unicode text" (UTF-16, tabs)
// and LibreOffice's web page write it: the same two records, value by value, from every form.
TEST(CountyTable, EveryFormGivesTheSameRecords) {
    for (const char* name : {"soil_county.xlsx", "soil_county_semicolon.csv",
                             "soil_county_unicode.txt", "soil_county_web.xls"}) {
        SCOPED_TRACE(name);
        ImportPlan plan = plan_import(kData / name);
        PlannedRecords planned = plan_records(plan);
        ASSERT_EQ(planned.records.size(), 2u);
        const Json& a = planned.records[0];
        const Json& b = planned.records[1];
        EXPECT_EQ(a["省"], "河南省");
        EXPECT_EQ(a["乡"], "大营镇");
        EXPECT_EQ(a["村"], "张庄");  // the blank after it is gone: one village, not two
        EXPECT_EQ(b["村"], "张庄");
        EXPECT_EQ(a["屯"], "一组");  // "组" is the hamlet
        EXPECT_EQ(a["地块"], "3");   // a number cell: as written, not "3.0"
        EXPECT_EQ(b["地块"], "12");
        EXPECT_EQ(a["钾"], 126.0);   // 速效钾, not the 缓效钾 to its left
        EXPECT_EQ(a["氮"], "");      // 全氮 never stands in for 碱解氮
        EXPECT_EQ(a["磷"], 103.5);   // full-width digits and point
        EXPECT_EQ(a["pH"], 6.38);    // 酸碱度
        EXPECT_EQ(a["氯"], 0.12);
        EXPECT_EQ(b["pH"], "nan");    // a text, never a NaN in the data bank
        EXPECT_EQ(b["氯"], "1_000");
        // The note under the table is no record (the "Unicode text" copy has none).
        EXPECT_EQ(planned.ignored_rows.size(), std::string(name).ends_with(".txt") ? 0u : 1u);

        const std::string report = import_report(plan, planned, {2, 2, 0, ""});
        EXPECT_TRUE(holds(report, "已导入 2 条记录（跳过 0 条）")) << report;
        EXPECT_TRUE(holds(report, "缓效钾(mg/kg)：缓效钾 不是速效钾，未导入（钾 取自“速效钾(mg/kg)”）")) << report;
        EXPECT_TRUE(holds(report, "全氮 不是碱解氮，未导入")) << report;
        EXPECT_TRUE(holds(report, "氯离子(g/kg) → 氯（g/kg）")) << report;
        EXPECT_TRUE(holds(report, "表中没有：氮、钙、镁")) << report;
        EXPECT_TRUE(holds(report, "“酸碱度”列有 1 个值不是数字")) << report;
        if (planned.ignored_rows.size() == 1) {
            EXPECT_TRUE(holds(report, "忽略 1 行（第 4 行）")) << report;
        }
    }
}

TEST(CountyTable, TextFileReadingIsFoundAndCanBeChanged) {
    ImportPlan plan = plan_import(kData / "soil_county_semicolon.csv");
    EXPECT_EQ(plan.source.separator, ';');
    EXPECT_EQ(plan.source.encoding, "UTF-8");
    EXPECT_EQ(plan_import(kData / "soil_county_unicode.txt").source.separator, '\t');
    EXPECT_EQ(plan_import(kData / "soil_gb18030.csv").source.encoding, "GB18030");

    // Read again with commas: one cell names every key, which is never a table to import.
    reread_text_table(plan, {"UTF-8", ','});
    EXPECT_EQ(plan.mapping.size(), 1u);
    EXPECT_TRUE(holds(plan_problem(plan), "分隔符可能不对")) << plan_problem(plan);
    reread_text_table(plan, {"", ';'});
    EXPECT_EQ(plan_problem(plan), "");
    EXPECT_EQ(plan_records(plan).records.size(), 2u);
}

// Texts that only look like numbers stay texts; a soil value is a finite number or its text.
TEST(CellValues, OnlyFiniteNumbersAreNumbers) {
    const std::vector<std::tuple<std::string, Json, Json>> cases{
        {"氮", "nan", "nan"},
        {"氮", "inf", "inf"},
        {"氮", "-Infinity", "-Infinity"},
        {"氮", "1e400", "1e400"},
        {"氮", "1_000", "1_000"},
        {"氮", "－１．５", -1.5},
        {"氮", " 12.5 ", 12.5},
        {"氮", "<0.1", "<0.1"},
        {"地块", "nan", "nan"},
        {"地块", 3.0, "3"},
        {"地块", 3.25, "3.25"},
        {"村", "　张庄 ", "张庄"},
    };
    for (const auto& [key, cell, expected] : cases) {
        SCOPED_TRACE(key + " " + json_dump(cell));
        EXPECT_EQ(table_value(key, cell, false), expected);
    }
}

TEST(ColumnChoice, MostPreciseColumnWinsAndTotalsAreNeverTaken) {
    struct Case {
        std::vector<std::string> header;
        std::vector<std::string> keys;  // per column, "" left out
    };
    const std::vector<Case> cases{
        {{"缓效钾", "速效钾", "全钾"}, {"", "钾", ""}},
        {{"全磷", "有效磷"}, {"", "磷"}},
        {{"全氮", "铵态氮", "硝态氮", "水解性氮"}, {"", "", "", "氮"}},
        {{"铵态氮", "硝态氮"}, {"氮", ""}},
        {{"全氮(g/kg)", "地块"}, {"", "地块"}},
        {{"村", "村民小组"}, {"村", "屯"}},
        {{"小组", "地块名称"}, {"屯", "地块"}},
        {{"酸碱度(pH)", "PH"}, {"pH", ""}},
        {{"Phosphorus", "采样日期"}, {"", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header.front());
        ColumnMapping m = guess_columns(c.header);
        std::vector<std::string> keys;
        for (const auto& col : m) keys.push_back(col.key);
        EXPECT_EQ(keys, c.keys);
    }
}

TEST(ColumnChoice, OverridesAndRememberedCorrections) {
    const TempFolder folder;
    ImportOptions options;
    options.data_folder = folder.path();
    options.overrides = {{"缓效钾", "钾"}, {"组", "-"}};
    ImportPlan plan = plan_import(kData / "soil_county.xlsx", options);
    Json r = plan_records(plan).records[0];
    EXPECT_EQ(r["钾"], 812.0);  // the user's word: the unit in the header is not needed
    EXPECT_EQ(r["屯"], "");
    options.overrides = {{"没有的列", "钾"}};
    EXPECT_THROW(plan_import(kData / "soil_county.xlsx", options), TableError);

    // A correction kept for this header applies to the next import of such a table (and so to
    // the command line), unless declined.
    ASSERT_TRUE(remember_mapping(folder.path(), plan));
    options.overrides.clear();
    ImportPlan again = plan_import(kData / "soil_county.xlsx", options);
    EXPECT_TRUE(again.remembered);
    EXPECT_EQ(plan_records(again).records[0]["钾"], 812.0);
    options.use_remembered = false;
    EXPECT_EQ(plan_records(plan_import(kData / "soil_county.xlsx", options)).records[0]["钾"],
              126.0);
    // Another header is not concerned.
    options.use_remembered = true;
    EXPECT_FALSE(plan_import(kData / "soil_lab_formulas.xlsx", options).remembered);
    // Back to the guess: the correction is forgotten.
    set_column_key(again.mapping, 7, "");
    set_column_key(again.mapping, 8, "钾");
    set_column_key(again.mapping, 5, "屯");
    ASSERT_TRUE(remember_mapping(folder.path(), again));
    EXPECT_FALSE(plan_import(kData / "soil_county.xlsx", options).remembered);
}

// A file is read for what it holds, whatever its name says.
TEST(ContentSniffing, WorkbooksHtmlAndEmptyFiles) {
    const TempFolder dir;
    fs::copy_file(kData / "soil_county.xlsx", dir.path() / "化验结果.csv");
    fs::copy_file(kData / "soil_lab_formulas.xls", dir.path() / "化验结果.txt");
    struct Case {
        fs::path file;
        TableFormat format;
        std::size_t records;
    };
    const std::vector<Case> cases{
        {dir.path() / "化验结果.csv", TableFormat::xlsx, 2},
        {dir.path() / "化验结果.txt", TableFormat::xls, 2},
        {write_in(dir, "网页.xls",
                  "<html><body><table><tr><th>省</th><th>地块</th><th>速效钾</th></tr>"
                  "<tr><td>河南</td><td>3</td><td>126</td></tr></table></body></html>"),
         TableFormat::html, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        ImportPlan plan = plan_import(c.file);
        EXPECT_EQ(plan.source.format, c.format);
        EXPECT_EQ(plan_records(plan).records.size(), c.records);
    }
    for (const char* empty : {"", "\r\n  \n"}) {
        auto read = read_soil_table(write_in(dir, "空.csv", empty));
        EXPECT_EQ(read.reason, "文件是空的");
    }
}

TEST(ContentSniffing, LongCellTextIsRefusedNamingItsPlace) {
    const TempFolder dir;
    const std::string text(1001, 'x');
    auto read = read_soil_table(write_in(dir, "长.csv", "省,备注\n山东," + text + "\n"));
    EXPECT_TRUE(read.records.empty());
    EXPECT_TRUE(holds(read.reason, "第 2 行 B 列")) << read.reason;
    // 1,000 Chinese characters (3,000 bytes) are still a cell.
    std::string chinese;
    for (int i = 0; i < 1000; ++i) chinese += "注";
    EXPECT_EQ(获取数据(write_in(dir, "长.csv", "省,备注,地块\n山东," + chinese + ",3\n")).size(), 1u);
}

TEST(DryRunCounts, CountWithoutStoring) {
    AppState state;
    test_document(state) = Json::parse(R"({"土壤养分": []})");
    ImportPlan plan = plan_import(kData / "soil_county.xlsx");
    Json records = plan_records(plan).records;
    append_soil_records(state, Json::array({records[0]}));
    set_changed(state, false);
    ImportCounts counts = count_new_records(state, records);
    EXPECT_EQ(counts.appended, 1u);
    EXPECT_EQ(counts.skipped, 1u);
    EXPECT_EQ(state.bank.records()->size(), 1u);
    EXPECT_FALSE(state.bank.changed());
}

}  // namespace
}  // namespace sendrilo
