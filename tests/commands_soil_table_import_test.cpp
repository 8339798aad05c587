#include "commands/soil_table_import.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <fstream>

#include "bank_testing.h"
#include "core/databank/data_bank.h"
#include "core/formula/formula_request.h"
#include "core/model/soil_record.h"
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
        EXPECT_EQ(b["pH"], "");  // questionable: stored empty, never a NaN or 0, and listed
        EXPECT_EQ(b["氯"], "");
        // The note under the table is no record (the "Unicode text" copy has none).
        EXPECT_EQ(planned.ignored_rows.size(), std::string(name).ends_with(".txt") ? 0u : 1u);

        const std::string report = import_report(plan, planned, {2, 2, 0, ""});
        EXPECT_TRUE(holds(report, "已导入 2 条记录（跳过 0 条）")) << report;
        EXPECT_TRUE(holds(report, "缓效钾(mg/kg)：缓效钾 不是速效钾，未导入（钾 取自“速效钾(mg/kg)”）")) << report;
        EXPECT_TRUE(holds(report, "全氮 不是碱解氮，未导入")) << report;
        EXPECT_TRUE(holds(report, "氯离子(g/kg) → 氯（g/kg）")) << report;
        EXPECT_TRUE(holds(report, "表中没有：氮、钙、镁")) << report;
        EXPECT_TRUE(holds(report, "酸碱度“nan”：")) << report;
        EXPECT_TRUE(holds(report, "“1_000”：不是数值")) << report;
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

// A soil value is a finite number in its plausible range or a detection limit; texts that only
// look like numbers, and numbers out of range, are stored empty (never as text or 0).
TEST(CellValues, OnlyPlausibleFiniteNumbersAreNumbers) {
    const std::vector<std::tuple<std::string, Json, Json>> cases{
        {"氮", "nan", ""},
        {"氮", "inf", ""},
        {"氮", "-Infinity", ""},
        {"氮", "1e400", ""},
        {"氮", "1_000", ""},
        {"氮", "－１．５", ""},
        {"氮", "１．５", 1.5},
        {"氮", " 12.5 ", 12.5},
        {"氮", "<0.1", "<0.1"},
        {"pH", 61.0, ""},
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
        // Only an available content fills a nutrient; carbonate, totals and pollutants never.
        {{"碳酸钙(g/kg)", "交换性钙"}, {"", "钙"}},
        {{"碳酸钙(g/kg)"}, {""}},
        {{"铜", "镉", "铅", "有效锌"}, {"", "", "", "锌"}},
        {{"铜", "有效锌"}, {"铜", "锌"}},  // our own export: bare names are the available
        {{"重金属|铜"}, {""}},
        // A water pH before a salt pH whatever the order; a salt pH only when alone.
        {{"pH(KCl)", "pH(H₂O)"}, {"", "pH"}},
        {{"pH（CaCl₂）"}, {"pH"}},
        // Words spelt with blanks or full-width letters; the part in brackets is no name.
        {{"地　块", "有　机　质\n(g/kg)", "ｐＨ值"}, {"地块", "有机质", "pH"}},
        {{"县(市、区)", "乡(镇)", "村(社区)"}, {"县", "乡", "村"}},
        {{"农户姓名", "联系电话", "代表面积(亩)", "经度", "纬度"},
         {"户主", "联系电话", "面积", "经度", "纬度"}},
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

// A web page is read in the encoding its bytes hold, whatever charset it names: one naming
// gb2312 while holding a GBK character (堃) loses no row after it, one naming gb2312 in UTF-8
// reads as UTF-8, and the library says nothing on stderr.
TEST(ContentSniffing, AWebPageIsReadInTheEncodingItsBytesHold) {
    auto gbk = [](const std::string& utf8) {
        iconv_t cd = ::iconv_open("GBK", "UTF-8");
        std::string out(utf8.size() * 2, '\0');
        char* in = const_cast<char*>(utf8.data());
        char* to = out.data();
        std::size_t in_left = utf8.size(), out_left = out.size();
        EXPECT_NE(::iconv(cd, &in, &in_left, &to, &out_left), static_cast<std::size_t>(-1));
        ::iconv_close(cd);
        out.resize(out.size() - out_left);
        return out;
    };
    const std::string page =
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
        "</head><body><table><tr><th>省</th><th>村</th><th>地块</th><th>速效钾</th></tr>"
        "<tr><td>河南</td><td>张堃村</td><td>3</td><td>126</td></tr>"
        "<tr><td>河南</td><td>李庄</td><td>4</td><td>130</td></tr></table></body></html>";
    const TempFolder dir;
    for (const std::string& bytes : {gbk(page), page}) {
        ::testing::internal::CaptureStderr();
        const Json records = plan_records(plan_import(write_in(dir, "网页.xls", bytes))).records;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0]["村"], "张堃村");
        EXPECT_EQ(records[1]["村"], "李庄");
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
    EXPECT_EQ(soil_table_records(write_in(dir, "长.csv", "省,备注,地块\n山东," + chinese + ",3\n"))
                  .size(),
              1u);
}

TEST(DryRunCounts, CountWithoutStoring) {
    const TempFolder folder;  // the snapshot the append keeps goes here, not where tests run
    AppState state;
    state.back_path = folder.path();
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

namespace sendrilo {
namespace {

TEST(ColumnUnits, StandardConversionsAndUnitsThatCannotBe) {
    struct Case {
        const char* key;
        const char* unit;
        bool convertible;
        double factor;
        const char* text;
    } cases[] = {
        {"钙", "mg/kg", true, 1 / 200.4, "÷200.4 换算为 cmol/kg"},
        {"镁", "mg·kg⁻¹", true, 1 / 121.5, "÷121.5 换算为 cmol/kg"},
        {"钙", "cmol(+)/kg", true, 1, ""},
        {"钙", "cmol(1/2Ca²⁺)/kg", true, 1, ""},
        {"镁", "me/100g", true, 1, ""},
        {"钙", "mmol/kg", true, 0.1, "÷10 换算为 cmol/kg"},
        {"有机质", "%", true, 10, "×10 换算为 g/kg"},
        {"有机质", "g/kg", true, 1, ""},
        {"氯", "mg/kg", true, 0.001, "÷1000 换算为 g/kg"},
        {"磷", "ppm", true, 1, ""},
        {"磷", "μg/g", true, 1, ""},
        {"钾", "g/kg", true, 1000, "×1000 换算为 mg/kg"},
        {"氮", "‰", true, 1000, "×1000 换算为 mg/kg"},
        {"pH", "无量纲", true, 1, ""},
        {"面积", "公顷", true, 15, "×15 换算为 亩"},
        {"磷", "cmol/kg", false, 1, ""},
        {"磷", "mg/L", false, 1, ""},
        {"pH", "mg/kg", false, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.unit);
        const UnitConversion u = unit_conversion(c.key, c.unit);
        EXPECT_EQ(u.convertible, c.convertible) << u.why;
        if (!c.convertible) {
            EXPECT_NE(u.why.find(c.unit), std::string::npos) << u.why;
            continue;
        }
        EXPECT_NEAR(u.factor, c.factor, 1e-12);
        EXPECT_EQ(u.text, c.text);
    }
    // Where a header gives its unit.
    EXPECT_EQ(header_unit("交换性钙(mg/kg)"), "mg/kg");
    EXPECT_EQ(header_unit("有　机　质\n（g/kg）"), "g/kg");
    EXPECT_EQ(header_unit("有机质%"), "%");
    EXPECT_EQ(header_unit("pH(H₂O)"), "");
    EXPECT_EQ(header_unit("pH(1:2.5)"), "");
    EXPECT_EQ(header_unit("有效磷(mg/L)"), "mg/L");
}

TEST(WholePlace, SplitAtTheEndingsOfTheLevels) {
    using P = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(split_place("河南省驻马店市正阳县熊寨镇大刘庄村一组"),
              (P{{"省", "河南省"}, {"市", "驻马店市"}, {"县", "正阳县"}, {"乡", "熊寨镇"},
                 {"村", "大刘庄村"}, {"屯", "一组"}}));
    EXPECT_EQ(split_place("正阳县熊寨镇大刘庄村"),
              (P{{"县", "正阳县"}, {"乡", "熊寨镇"}, {"村", "大刘庄村"}}));
    EXPECT_EQ(split_place("内蒙古自治区赤峰市敖汉旗新惠镇"),
              (P{{"省", "内蒙古自治区"}, {"市", "赤峰市"}, {"县", "敖汉旗"}, {"乡", "新惠镇"}}));
    EXPECT_EQ(split_place("河南省郑州市新郑市龙湖镇泰山村三组"),
              (P{{"省", "河南省"}, {"市", "郑州市"}, {"县", "新郑市"}, {"乡", "龙湖镇"},
                 {"村", "泰山村"}, {"屯", "三组"}}));
    EXPECT_EQ(split_place("四川省甘孜州康定市"), (P{{"省", "四川省"}, {"市", "甘孜州"}, {"县", "康定市"}}));
    EXPECT_EQ(split_place("北京市顺义区赵全营镇"),
              (P{{"省", "北京市"}, {"市", "北京市"}, {"县", "顺义区"}, {"乡", "赵全营镇"}}));
    EXPECT_EQ(split_place("山东省临沂市莒南县大店街道张庄社区东屯北坡"),
              (P{{"省", "山东省"}, {"市", "临沂市"}, {"县", "莒南县"}, {"乡", "大店街道"},
                 {"村", "张庄社区"}, {"屯", "东屯"}, {"", "北坡"}}));
}

fs::path write_table(const TempFolder& dir, const std::string& name, const std::string& text) {
    fs::path p = dir / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
}

// Lab tables as text, cell by cell: the header found among place names and metadata, two header
// rows with a units row, rows that are no plots counted by kind, every doubtful value listed.
TEST(LabTable, HeaderUnitsRowsAndValuesFromPlainCells) {
    const TempFolder dir;
    const std::string text =
        "正阳县耕地土壤检测结果,,,,,,,\n"
        "委托单位：正阳县农业农村局,,,,,,,\n"
        "样品编号,采样地点,,户主,大量元素,,交换性钙,pH(H2O)\n"
        ",乡镇,村,,碱解氮,有效磷,,\n"
        ",,,,mg/kg,mg/kg,mg/kg,无量纲\n"
        "ZY-1,熊寨镇,大刘庄村,张三,85.5,22.8a,2004,6.4\n"
        "ZY-2,熊寨镇,大刘庄村,李四,—,1O4,1002,61\n"
        "样品编号,采样地点,,户主,大量元素,,交换性钙,pH(H2O)\n"
        "ZY-3,熊寨镇,小刘庄村,王五,<0.05,0.39±0.02,#DIV/0!,7.9.\n"
        "平均值,,,,85.5,22.8,1503,6.4\n"
        "第 1 页 共 1 页,,,,,,,\n"
        "审核：赵六,,,,,,,\n";
    ImportPlan plan = plan_import(write_table(dir, "化验.csv", text));
    EXPECT_EQ(plan.header_rows, 2u);
    ASSERT_TRUE(plan.units_at);
    PlannedRecords planned = plan_records(plan);
    ASSERT_EQ(planned.records.size(), 3u);
    const Json& a = planned.records[0];
    EXPECT_EQ(a["乡"], "熊寨镇");
    EXPECT_EQ(a["村"], "大刘庄村");
    EXPECT_EQ(a["户主"], "张三");
    EXPECT_EQ(a["地块"], "ZY-1");  // no plot column: the sample number
    EXPECT_EQ(a["氮"], 85.5);
    EXPECT_EQ(a["磷"], 22.8);
    EXPECT_NEAR(a["钙"].get<double>(), 10.0, 1e-12);  // 2004 mg/kg ÷ 200.4
    EXPECT_EQ(a["pH"], 6.4);
    const Json& b = planned.records[1];
    EXPECT_EQ(b["氮"], "");  // a dash: missing
    EXPECT_EQ(b["磷"], "");  // questionable: empty, never 0
    EXPECT_EQ(b["pH"], "");
    const Json& c = planned.records[2];
    EXPECT_EQ(c["氮"], "<0.05");
    EXPECT_EQ(c["磷"], 0.39);
    EXPECT_EQ(c["钙"], "");
    std::vector<std::string> lines;
    for (const auto& q : planned.questionable) lines.push_back(questionable_line(q));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "第 7 行 大量元素|有效磷“1O4”：数字中混有字母“O”",
                         "第 7 行 pH(H2O)“61”：超出合理范围 0–14",
                         "第 9 行 pH(H2O)“7.9.”：小数点不止一个"}));
    const std::string report = import_report(plan, planned, {3, 3, 0, ""});
    EXPECT_TRUE(holds(report, "未导入：重复表头 1 行，统计行 1 行，页码行 1 行，说明或签字行 1 行")) << report;
    EXPECT_TRUE(holds(report, "交换性钙(mg/kg) → 钙：÷200.4 换算为 cmol/kg")) << report;
    EXPECT_TRUE(holds(report, "地块取自样品编号")) << report;
    EXPECT_TRUE(holds(report, "有疑问：第 7 行 pH(H2O)“61”")) << report;
}

TEST(LabTable, SamplesAcrossAreRefusedAndPlacesSplit) {
    const TempFolder dir;
    try {
        plan_import(write_table(dir, "横排.csv",
                                "项目,ZY-1,ZY-2\n碱解氮,85,90\n有效磷,20,22\n速效钾,120,130\n"
                                "有机质,15,16\npH,6.5,7.0\n"));
        ADD_FAILURE() << "a table with its samples across was read";
    } catch (const TableError& e) {
        EXPECT_EQ(std::string(e.what()), "样品按列排列，请转置后再导入");
    }
    ImportPlan plan = plan_import(write_table(
        dir, "地址.csv", "采样地点,地块,有效磷\n河南省驻马店市正阳县熊寨镇大刘庄村一组,3,20\n"
                         "正阳县熊寨镇小刘庄村,4,22\n"));
    PlannedRecords planned = plan_records(plan);
    ASSERT_EQ(planned.records.size(), 2u);
    EXPECT_EQ(planned.records[0]["省"], "河南省");
    EXPECT_EQ(planned.records[0]["屯"], "一组");
    EXPECT_EQ(planned.records[1]["县"], "正阳县");
    EXPECT_EQ(planned.records[1]["省"], "");
    const std::string report = import_report(plan, planned, {2, 2, 0, ""});
    EXPECT_TRUE(holds(report, "“采样地点”中有 1 条找不到省")) << report;
}

// The source is no part of a record's identity, a location compares as its text, and an empty
// column of the export (户主, 经度 of a record that has none) is no difference.
TEST(LabTable, ReimportAppendsNothing) {
    AppState state;
    test_document(state) = Json::parse(R"({"土壤养分": [{"省": "河南省", "地块": 12.0, "磷": 20.0}]})");
    Json again = Json::parse(R"([{"省": "河南省", "地块": "12", "磷": 20.0, "户主": "", "经度": "",
                                 "来源": "a.xlsx 第 2 行"},
                                {"省": "河南省", "地块": "12", "磷": 20.0, "户主": "张三"},
                                {"省": "河南省", "地块": "12", "磷": ""}])");
    ImportCounts counts = count_new_records(state, again);
    EXPECT_EQ(counts.appended, 2u);  // a household added, a value taken away: other records
    EXPECT_EQ(counts.skipped, 1u);

    // The export read back, whatever columns it leaves out (硒 and 钠, which no window shows),
    // adds no copy of a lab table's records with their households and coordinates.
    const TempFolder dir;
    AppState bank;
    test_document(bank) = Json::parse(R"({"土壤养分": [{"省": "河南省", "地块": "7", "磷": 20.0,
                                                         "硒": 0.27, "钠": 236.0}]})");
    PlannedRecords lab = plan_records(plan_import(kData / "soil_lab_report.xlsx"));
    ASSERT_EQ(append_soil_records(bank, lab.records, compared_keys(lab)).appended, 3u);
    const fs::path exported = dir / kExportFileName;
    ASSERT_TRUE(write_soil_workbook(耕地参数表(bank), exported));
    PlannedRecords back = plan_records(plan_import(exported));
    ASSERT_EQ(back.records.size(), 4u);
    counts = count_new_records(bank, back.records, compared_keys(back));
    EXPECT_EQ(counts.appended, 0u);
    EXPECT_EQ(counts.skipped, 4u);
    back.records[3]["磷"] = 21.0;  // a value changed in the workbook is a record of its own
    EXPECT_EQ(count_new_records(bank, back.records, compared_keys(back)).appended, 1u);
}

}  // namespace
}  // namespace sendrilo

namespace sendrilo {
namespace {

// A lab system's workbook as openpyxl, LibreOffice (.ods) and a SpreadsheetML 2003 writer give
// it: the table on its third sheet, two header rows over a units row, a block merged down, a
// hidden re-test row, totals and pollutant columns beside the available contents.
TEST(LabWorkbook, EveryFormGivesTheSameRecords) {
    for (const char* name : {"soil_lab_report.xlsx", "soil_lab_report.ods", "soil_lab_report.xls",
                             "soil_lab_report_2003.xls"}) {
        SCOPED_TRACE(name);
        ImportPlan plan = plan_import(kData / name);
        EXPECT_EQ(plan.source.sheet.name, "检测结果");
        PlannedRecords planned = plan_records(plan);
        ASSERT_EQ(planned.records.size(), 3u);
        const Json& a = planned.records[0];
        EXPECT_EQ(a["地块"], "ZY-001");
        EXPECT_EQ(a["乡"], "熊寨镇");
        EXPECT_EQ(a["户主"], "张三");
        EXPECT_EQ(a["磷"], 22.8);
        EXPECT_NEAR(a["钙"].get<double>(), 10.0, 1e-12);  // mg/kg ÷ 200.4
        EXPECT_NEAR(a["有机质"].get<double>(), 12.5, 1e-12);  // % × 10
        EXPECT_EQ(a["pH"], 6.4);                            // water, not KCl
        EXPECT_EQ(a["铜"], "");                             // a pollutant table's total copper
        EXPECT_NEAR(a["经度"].get<double>(), 114 + 23 / 60.0 + 15.6 / 3600, 1e-9);
        EXPECT_TRUE(a[kSourceKey].get<std::string>().starts_with(name));
        const Json& b = planned.records[1];  // the re-test; the hidden first run is no record
        EXPECT_EQ(b["乡"], "熊寨镇");           // merged over the block: every row carries it
        EXPECT_EQ(b["村"], "大刘庄村");
        EXPECT_EQ(b["磷"], 20.0);
        const Json& c = planned.records[2];
        EXPECT_EQ(c["氮"], "<0.05");
        EXPECT_EQ(c["钾"], "");
        const std::string report = import_report(plan, planned, {3, 3, 0, ""});
        EXPECT_TRUE(holds(report, "工作表：检测结果")) << report;
        EXPECT_TRUE(holds(report, "隐藏行 1 行")) << report;
        EXPECT_TRUE(holds(report, "统计行 1 行")) << report;
        EXPECT_TRUE(holds(report, "碳酸钙(g/kg)：碳酸钙 不是交换性钙")) << report;
        EXPECT_TRUE(holds(report, "交换性钙(mg/kg) → 钙：÷200.4 换算为 cmol/kg")) << report;
    }
}

// Cells whose format shows other than their number, as openpyxl, LibreOffice (.ods, .xls) and
// a SpreadsheetML writer store them: plot numbers "3-1" and "12-5" taken for dates keep the
// text the sheet shows, never the serial number, and are listed to be checked; a soil value
// held as a date is questionable; plot 7 shown 007 is 007; organic matter typed "1.52%" (held
// as 0.0152) is 1.52 %.
TEST(LabWorkbook, CellsAreReadAsTheSheetShowsThem) {
    for (const char* name : {"soil_dated_plots.xlsx", "soil_dated_plots.ods", "soil_dated_plots.xls",
                             "soil_dated_plots_2003.xls"}) {
        SCOPED_TRACE(name);
        ImportPlan plan = plan_import(kData / name);
        PlannedRecords planned = plan_records(plan);
        ASSERT_EQ(planned.records.size(), 3u);
        EXPECT_EQ(planned.records[0]["地块"], "3月1日");
        EXPECT_EQ(planned.records[1]["地块"], "007");  // 7 shown by a "000" format
        EXPECT_EQ(planned.records[2]["地块"], "12月5日");
        EXPECT_EQ(planned.records[0]["磷"], 20.5);
        EXPECT_DOUBLE_EQ(planned.records[0]["有机质"].get<double>(), 15.2);  // 1.52 % in g/kg
        EXPECT_DOUBLE_EQ(planned.records[1]["有机质"].get<double>(), 16.0);  // typed 1.6 in a % column
        EXPECT_DOUBLE_EQ(planned.records[2]["有机质"].get<double>(), 17.0);
        ASSERT_EQ(planned.dated.size(), 2u);
        EXPECT_EQ(questionable_line(planned.dated[0]),
                  "第 2 行 地块编号“3月1日”：表格把它存成了日期（序列号 46082），"
                  "按表中显示的文字导入，请核对原始记录");
        const std::string report = import_report(plan, planned, {3, 3, 0, ""});
        EXPECT_TRUE(holds(report, "2 个编号或名称被表格改成了日期")) << report;
        EXPECT_TRUE(holds(report, "成了日期：第 4 行 地块编号“12月5日”")) << report;
        if (!std::string(name).ends_with("_2003.xls")) {
            EXPECT_EQ(planned.records[2]["磷"], "");
            ASSERT_EQ(planned.questionable.size(), 1u);
            EXPECT_EQ(questionable_line(planned.questionable[0]),
                      "第 4 行 有效磷“3月18日”：表格把它存成了日期，不是数值");
        }
    }
    // A CSV the spreadsheet wrote holds the date's text already: kept as written, and listed.
    const TempFolder dir;
    PlannedRecords planned = plan_records(plan_import(write_in(
        dir, "地块.csv", "地块,样品编号,有效磷\n3月1日,ZY-1,20\n3-2,2026/3/2,21\n1-Mar,ZY-3,22\n")));
    ASSERT_EQ(planned.records.size(), 3u);
    EXPECT_EQ(planned.records[0]["地块"], "3月1日");
    std::vector<std::string> lines;
    for (const auto& d : planned.dated) lines.push_back(questionable_line(d));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "第 2 行 地块“3月1日”：像是表格把编号改成了日期，按表中的文字导入，请核对原始记录",
                         "第 3 行 样品编号“2026/3/2”：像是表格把编号改成了日期，按表中的文字导入，请核对原始记录",
                         "第 4 行 地块“1-Mar”：像是表格把编号改成了日期，按表中的文字导入，请核对原始记录"}));
}

// The formula of a plot imported from a lab's workbook (calcium, magnesium and chloride in
// mg/kg, organic matter in %, a trailing significance letter, detection limits) is the formula
// of the same plot typed in the data bank's units, both kinds, through the one path.
TEST(LabWorkbook, ImportedPlotsGiveTheFormulaOfThePlotsTypedByHand) {
    std::ifstream in(kData / "engine_data_bank.json", std::ios::binary);
    const DataBank bank{Json::parse(std::string(std::istreambuf_iterator<char>(in), {}))};
    PlannedRecords planned = plan_records(plan_import(kData / "soil_full_lab.xlsx"));
    ASSERT_EQ(planned.records.size(), 2u);
    const Json typed = Json::parse(R"([
        {"地块": "1-1", "氮": 85.5, "磷": 22.8, "钾": 145, "钙": 4, "镁": 2, "硫": 18, "硼": 0.45,
         "钼": 0.12, "铁": 25, "锌": 1.1, "铜": 1.5, "锰": 12, "氯": 0.05, "钴": 0.3,
         "有机质": 15.2, "pH": 6.5},
        {"地块": "1-2", "氮": 52, "磷": 8.5, "钾": 70, "钙": 1, "镁": 0.5, "硫": 9, "硼": 0.2,
         "钼": "<0.05", "铁": 4, "锌": 0.4, "铜": 0.15, "锰": 4, "氯": 0.12, "钴": "ND",
         "有机质": 8, "pH": 7.9}])");
    auto formula = [&](const SoilRecord& plot, FormulaKind kind) {
        FormulaRequest request = fresh_request("花生", kind);
        request.choice = 默认肥料(bank.content(), "花生", request.养分含量,
                                  choice_soil(bank.content(), "花生", plot));
        return 计算施肥配方(formula_inputs(plot, request, bank.content()),
                            *bank.catalogue(request.养分含量));
    };
    for (std::size_t k = 0; k < typed.size(); ++k) {
        for (const FormulaKind kind : {FormulaKind::精准, FormulaKind::快捷}) {
            SCOPED_TRACE(typed[k]["地块"].get<std::string>() + (kind == FormulaKind::精准 ? " 精准" : " 快捷"));
            const FormulaPlan imported = formula(soil_record(planned.records[k]), kind);
            const FormulaPlan by_hand = formula(soil_record(typed[k]), kind);
            ASSERT_FALSE(by_hand.stop);
            ASSERT_FALSE(imported.stop);
            ASSERT_FALSE(by_hand.rows.empty());
            ASSERT_EQ(imported.rows.size(), by_hand.rows.size());
            for (std::size_t r = 0; r < by_hand.rows.size(); ++r) {
                EXPECT_EQ(imported.rows[r].肥料, by_hand.rows[r].肥料);
                EXPECT_NEAR(imported.rows[r].每公顷用量, by_hand.rows[r].每公顷用量, 1e-9);
                EXPECT_EQ(imported.rows[r].施用, by_hand.rows[r].施用);
            }
            EXPECT_EQ(imported.注意事项, by_hand.注意事项);
        }
    }
}

// A column the workbook hides (the first run of a re-tested value) fills nothing, whatever its
// place, unless the user gives it a key; every form marks it so.
TEST(LabWorkbook, HiddenColumnsFillNothing) {
    for (const char* name : {"soil_hidden_column.xlsx", "soil_hidden_column.ods",
                             "soil_hidden_column.xls", "soil_hidden_column_2003.xls"}) {
        SCOPED_TRACE(name);
        ImportPlan plan = plan_import(kData / name);
        PlannedRecords planned = plan_records(plan);
        ASSERT_EQ(planned.records.size(), 2u);
        EXPECT_EQ(planned.records[0]["钾"], 120.0);
        const std::string report = import_report(plan, planned, {2, 2, 0, ""});
        EXPECT_TRUE(holds(report, "速效钾(复测前)：表中隐藏的列，未导入")) << report;
        EXPECT_TRUE(mapping_corrections(plan.mapping).empty());
        set_column_key(plan.mapping, 1, "钾");
        EXPECT_EQ(plan_records(plan).records[0]["钾"], 300.0);
        EXPECT_EQ(mapping_corrections(plan.mapping),
                  (std::vector<ColumnOverride>{{"速效钾(复测前)", "钾"}, {"速效钾", "-"}}));
    }
}

}  // namespace
}  // namespace sendrilo
