/*
 * Runs the built program's blends command over a seeded data folder and checks that its outputs
 * agree with one another. The main test works as a chain: prices are stored first, a blends run
 * then saves a design and a workbook, and a later formula run picks that design up from the same
 * folder. The plot lines of the first run are the yardstick for the grades' table, the summary,
 * the documents and the workbook. A second test gives the command arguments it must refuse.
 */
#include <gtest/gtest.h>

#include <map>

#include "cli_running.h"
#include "core/formula/blends.h"
#include "docx_reading.h"
#include "documents/soil_table.h"

using namespace sendrilo;
using namespace sendrilo::testing;

namespace {

class CliBlends : public CliFolder {};

// Integers convert too, while null or text throws, so a missing figure fails the test instead of
// counting as 0.
double num(const Json& v) { return v.get<double>(); }

}  // namespace

// The lines scripts read: each plot's need, grade and rate meeting it, then the grades' table;
// the design saved under its name for the county, the workbook with its three sheets.
TEST_F(CliBlends, JsonLinesSavedDesignAndWorkbook) {
    Json b = seed_bank();
    // Only the first plot gets an area of its own, so both the given area and the assumed 1 亩 are
    // exercised.
    b["土壤养分"][0]["面积"] = 2.5;
    bank(b);
    for (auto [name, price] : {std::pair{"尿素", "2.4"}, {"磷酸一铵", "3.6"}, {"过磷酸钙", "0.9"},
                               {"硫酸钾", "4.2"}, {"氯化钾", "3.0"}})
        ASSERT_EQ(run({"price", name, price}).status, 0);
    const std::string county = b["土壤养分"][0]["县"].get<std::string>();
    const fs::path book = root / "配方表.xlsx";
    Outcome r = run({"blends", "--where", "县=" + county, "-k", "2", "--fixed", "13-15-17",
                     "--topdress", "尿素", "--save", "县配方", "--out", book.string(), "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Json> lines = json_lines(r.out);
    ASSERT_GE(lines.size(), 2u);
    const Json& last = lines.back();
    // The fixed grade counts towards -k 2 and leads the table, which leaves one grade for the
    // program to choose.
    ASSERT_EQ(last["配方表"].size(), 2u);
    EXPECT_EQ(last["配方表"][0]["配方"], "13-15-17");
    double area = 0, tonnes = 0;
    // The last line is the grades' table, so the loop stops one short of it.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const Json& l = lines[i];
        SCOPED_TRACE(json_dump(l, true));
        ASSERT_TRUE(l["配方"].is_string());
        int g[3];
        ASSERT_EQ(std::sscanf(l["配方"].get<std::string>().c_str(), "%d-%d-%d", &g[0], &g[1], &g[2]), 3);
        const double urea = l["追肥"].is_null() ? 0 : num(l["追肥"]["用量"]);
        if (!l["追肥"].is_null()) {
            EXPECT_EQ(l["追肥"]["养分"], Json::parse(R"({"N": 46.0})"));
        }
        const double rate = num(l["用量"]);
        // Rates come in steps of 0.5: 37.5 doubles to the whole number 75, while 37.3 would give
        // 74.6 and fail.
        EXPECT_EQ(rate * 2, std::round(rate * 2));
        // Needs are shown to 0.01: the supply is at least that less half a hundredth.
        EXPECT_GE(rate * g[0] / 100 + urea * 0.46, num(l["需要"]["N"]) - 0.005);
        // Urea brings nitrogen only, so the blend alone must cover these two: 40 at 15 percent
        // supplies 6.
        EXPECT_GE(rate * g[1] / 100, num(l["需要"]["P₂O₅"]) - 0.005);
        EXPECT_GE(rate * g[2] / 100, num(l["需要"]["K₂O"]) - 0.005);
        area += num(l["面积"]);
        if (l["记录"] == 1) {
            EXPECT_EQ(num(l["面积"]), 2.5);
        } else {
            EXPECT_EQ(num(l["面积"]), 1.0);
        }
        // Kilograms per 亩 times 亩, over 1000, gives tonnes: 40 on 2.5 亩 is 0.1.
        tonnes += rate * num(l["面积"]) / 1000;
    }
    // The tolerance admits an error of 0.05 in each of the two added figures.
    EXPECT_NEAR(num(last["配方表"][0]["面积"]) + num(last["配方表"][1]["面积"]), area, 0.11);
    EXPECT_NEAR(num(last["配方表"][0]["吨"]) + num(last["配方表"][1]["吨"]), tonnes, 0.11);
    EXPECT_GE(num(last["超量"]), 0);
    EXPECT_NE(r.err.find("个地块没有面积，按 1 亩计"), std::string::npos);

    const Json saved = *json_parse(slurp(data / "data_bank_施肥.txt"));
    ASSERT_EQ(saved["区域配方"].size(), 1u);
    const Json& d = saved["区域配方"][0];
    EXPECT_EQ(d["名称"], "县配方");
    EXPECT_EQ(d["范围"], "县=" + county);
    EXPECT_EQ(d["无氯"], true);  // peanut
    EXPECT_EQ(d["配方"][0], "13-15-17");
    EXPECT_EQ(d["追肥"]["名称"], "尿素");

    // The county's formula documents now carry the second scheme; the lines say it too.
    const fs::path docs = root / "文档";
    const fs::path village_summary = root / "汇总.xlsx";
    r = run({"formula", "--where", "县=" + county, "--json", "--out", docs.string(), "--summary",
             village_summary.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The village summary gives each plot the same blend as its document.
    const Sheet summary = read_xlsx_sheet(village_summary);
    // Columns are found by header text; looking up an absent header would insert 0, the record
    // number's column.
    std::map<std::string, std::size_t> column;
    for (const auto& [c, v] : summary.rows.at(0).cells) column[v.get<std::string>()] = c;
    ASSERT_TRUE(column.count("配方肥（区域配方）") && column.count("追肥用量(㎏/亩)"));
    std::map<long long, std::string> summary_scheme;
    for (std::size_t k = 1; k < summary.rows.size(); ++k) {
        std::map<std::size_t, Json> cell;
        for (const auto& [c, v] : summary.rows[k].cells) cell[c] = v;
        std::string text = "配方肥方案：" + cell[column["配方肥（区域配方）"]].get<std::string>() +
                           rate_text(cell[column["配方肥用量(㎏/亩)"]].get<double>()) + " 公斤/亩作底肥";
        // A plot without topdressing has no such cell. The count comes first because indexing
        // would insert a null, whose conversion to text throws.
        if (cell.count(column["追肥"]))
            text += "；开花下针期追施" + cell[column["追肥"]].get<std::string>() + " " +
                    rate_text(cell[column["追肥用量(㎏/亩)"]].get<double>()) + " 公斤/亩";
        summary_scheme[static_cast<long long>(cell[0].get<double>())] = text;
    }
    std::size_t with_scheme = 0;
    for (const Json& l : json_lines(r.out)) {
        EXPECT_EQ(summary_scheme[l["记录"].get<long long>()], l["配方肥方案"]) << json_dump(l, true);
        ASSERT_TRUE(l.contains("配方肥方案")) << json_dump(l, true);
        const std::string scheme = l["配方肥方案"].get<std::string>();
        EXPECT_EQ(scheme.rfind("配方肥方案：", 0), 0u) << scheme;
        ++with_scheme;
        const std::string xml =
            docx_reading::part(slurp(l["文件"].get<std::string>()), "word/document.xml").value_or("");
        // Only the part before the scheme's first space is sought in the XML; without a space the
        // whole scheme is.
        EXPECT_NE(xml.find(scheme.substr(0, scheme.find(" "))), std::string::npos);
    }
    EXPECT_EQ(with_scheme, lines.size() - 1);

    // Skipping here leaves the checks above in force; only the workbook's contents go unchecked.
    if (std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") != 0)
        GTEST_SKIP() << "openpyxl is not installed";
    spit(root / "dump.py", R"PY(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": wb.sheetnames}
for ws in wb:
    out[ws.title] = [[c.value for c in row] for row in ws.iter_rows()]
json.dump(out, open(sys.argv[2], "w", encoding="utf-8"), ensure_ascii=False)
)PY");
    const fs::path dump = root / "dump.json";
    ASSERT_EQ(std::system(("/usr/bin/python3 " + quoted((root / "dump.py").string()) + " " +
                           quoted(book.string()) + " " + quoted(dump.string()))
                              .c_str()),
              0);
    const Json wb = *json_parse(slurp(dump));
    EXPECT_EQ(wb["sheets"], Json::parse(R"(["配方", "地块", "原料配方"])"));
    EXPECT_EQ(wb["配方"][1][0], "13-15-17");
    EXPECT_EQ(wb["配方"][1][5], "无氯");
    EXPECT_EQ(wb["地块"].size(), lines.size());  // header and one row per plot
    // The chloride-free recipe of 13-15-17 uses no 氯化钾, and its nutrients make the grade.
    bool potassium = false;
    // The header and other recipes are passed over by their first cell. The flag also proves that
    // the wanted recipe was met, since the loop would otherwise pass without comparing anything.
    for (const Json& row : wb["原料配方"]) {
        if (row[0] != "13-15-17（无氯）") continue;
        EXPECT_NE(row[1], "氯化钾");
        potassium |= row[1] == "硫酸钾";
    }
    EXPECT_TRUE(potassium);
}

TEST_F(CliBlends, UsageErrors) {
    // Each list breaks one rule: no plots selected, -k 9, a total range running downwards, a grade
    // of two numbers, two fixed grades for -k 1, and an unknown fertiliser.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"blends"},
             {"blends", "--all", "-k", "9"},
             {"blends", "--all", "--total", "45-25"},
             {"blends", "--all", "--fixed", "13-15"},
             {"blends", "--all", "-k", "1", "--fixed", "13-15-17", "--fixed", "15-15-15"},
             {"blends", "--all", "--topdress", "没有这种肥"}}) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 2) << args.back() << r.err;
        EXPECT_FALSE(r.err.empty());
    }
}
