// Prices, costs and the summary workbook through the built command-line program.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_running.h"
#include "core/formula/fertilizer_price.h"
#include "core/model/json_file.h"
#include "core/model/number_text.h"

namespace fs = std::filesystem;
using namespace sendrilo;
using namespace sendrilo::testing;

namespace {

// Fixture for the price tests, which check the built program through the data bank file it leaves
// behind. The argumentless bank() below would hide the base class's function of the same name, so
// the using line keeps both callable.
class CliPrices : public CliFolder {
  protected:
    using CliFolder::bank;
    std::string bank_bytes() { return slurp(data / "data_bank_施肥.txt"); }
    // Parsed afresh from disk on every call, so an expectation sees what the last run wrote.
    // Changing the returned value alters nothing until it is written back to the file.
    Json bank() { return *json_parse(bank_bytes()); }
};

}  // namespace

TEST_F(CliPrices, RefusedPricesLeaveTheDataBankAsItWas) {
    // Raw bytes are compared, not parsed JSON, so even a rewrite with equal content would count as
    // a change. The copy is taken once for all the cases: if one case altered the file, those
    // after it would fail too.
    const std::string before = bank_bytes();
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"price", "尿素", "abc"}, "不小于0的数字"},
        {{"price", "尿素", "-1"}, "不小于0的数字"},
        {{"price", "尿素", "nan"}, "不小于0的数字"},
        {{"price", "尿素", ""}, "不能为空"},
        {{"price", "金坷垃", "3"}, "没有“金坷垃”"},
        // A liquid fertiliser is priced per litre only when asked for by its type.
        {{"price", "液体镁肥", "3"}, "--type"},
        {{"price", "尿素", "3", "--type", "吨"}, "没有含量类型“吨”"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args[2]);
        Outcome r = run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(bank_bytes(), before);
    }
}

TEST_F(CliPrices, SetListAndRemove) {
    ASSERT_EQ(run({"price", "尿素", "2.6"}).status, 0);
    Outcome liquid = run({"price", "液体镁肥", "12", "--type", "克/升"});
    ASSERT_EQ(liquid.status, 0) << liquid.err;
    EXPECT_NE(liquid.out.find("12.0 元/L"), std::string::npos) << liquid.out;
    EXPECT_EQ(fertilizer_price(bank_content(bank()), "百分比(%)", "尿素"), 2.6);
    EXPECT_EQ(fertilizer_price(bank_content(bank()), "克/升", "液体镁肥"), 12.0);

    Outcome list = run({"prices"});
    ASSERT_EQ(list.status, 0);
    // rfind with position 0 can match only at the very start, so this demands that the heading is
    // the first line.
    EXPECT_EQ(list.out.rfind("名称\t类型\t单价\t单位\n", 0), 0u);
    EXPECT_NE(list.out.find("\n尿素\t百分比(%)\t2.6\t元/㎏\n"), std::string::npos);
    EXPECT_NE(list.out.find("\n液体镁肥\t克/升\t12.0\t元/L\n"), std::string::npos);
    // Two tabs in a row: a fertiliser without a price is still listed, with its price cell empty.
    EXPECT_NE(list.out.find("\n硫酸钾\t百分比(%)\t\t元/㎏\n"), std::string::npos);

    // "-" removes the price. The key itself must go; a stored zero or null would still satisfy
    // contains().
    ASSERT_EQ(run({"price", "尿素", "-"}).status, 0);
    EXPECT_FALSE(bank()["肥料养分"]["百分比(%)"]["尿素"].contains("单价"));
}

TEST_F(CliPrices, PriceFileSetsTheKnownNamesAndReportsTheOthers) {
    // One file mixes a byte order mark, a heading, CRLF line ends, a blank line, a quoted name and
    // rows without a type. Three rows name known fertilisers, hence the count of 3 below. 金坷垃
    // gives no type and is reported under 百分比(%), the type assumed when the column is left out.
    spit(root / "价格.csv",
         "\xEF\xBB\xBF名称,单价,类型\r\n尿素,2.6\r\n\r\n\"硫酸钾\",4.1,百分比(%)\r\n"
         "液体镁肥,12,克/升\r\n金坷垃,9\r\n");
    Outcome r = run({"prices", "import", (root / "价格.csv").string()});
    // Unknown names make the status 1 although the known rows have been saved.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("已设置 3 个"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("金坷垃（百分比(%)）"), std::string::npos) << r.err;
    EXPECT_EQ(fertilizer_price(bank_content(bank()), "百分比(%)", "硫酸钾"), 4.1);
    EXPECT_EQ(fertilizer_price(bank_content(bank()), "克/升", "液体镁肥"), 12.0);

    // One bad value and the whole file is refused.
    const std::string before = bank_bytes();
    spit(root / "坏.csv", "尿素,3\n硫酸钾,-2\n");
    Outcome bad = run({"prices", "import", (root / "坏.csv").string()});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("第2行（硫酸钾）"), std::string::npos) << bad.err;
    EXPECT_EQ(bank_bytes(), before);
    EXPECT_EQ(run({"prices", "import", (root / "无.csv").string()}).status, 1);
    EXPECT_EQ(bank_bytes(), before);
}

// A batch over plots of differing pH, one of them stopped: the workbook's rows are the JSON
// lines value by value, and a spreadsheet program reads numbers as numbers.
TEST_F(CliPrices, SummaryWorkbookAgreesWithTheJsonLines) {
    Json b = bank();
    const std::size_t plots = b["土壤养分"].size();
    ASSERT_GE(plots, 3u);
    // Without the alkali-reducing agent the first plot with pH 8 or more stops.
    b["肥料养分"]["百分比(%)"].erase("磷酸脲");
    b["土壤养分"][1]["pH"] = 8.4;
    // The edited bank must be on disk before the price command runs, because that command works on
    // the file and this test's copy `b` is not used again.
    spit(data / "data_bank_施肥.txt", json_dump(b));
    ASSERT_EQ(run({"price", "尿素", "2.6"}).status, 0);

    const fs::path book = root / "汇总.xlsx";
    Outcome r = run({"formula", "--all", "--json", "--summary", book.string()});
    EXPECT_EQ(r.status, 1);  // a plot stopped
    std::vector<Json> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) lines.push_back(*json_parse(line));
    ASSERT_EQ(lines.size(), plots);
    ASSERT_TRUE(fs::exists(book)) << r.err;

    // The workbook as openpyxl reads it, one JSON line per row.
    const fs::path dump = root / "dump.json";
    // Empty cells come out of openpyxl as None and so as JSON null, which the checks below rely
    // on. "bold" is true only if every cell of the first row is bold.
    spit(root / "dump.py", R"PY(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": wb.sheetnames}
for ws in wb:
    rows = [[c.value for c in row] for row in ws.iter_rows()]
    out[ws.title] = {"rows": rows, "freeze": ws.freeze_panes, "bold": all(c.font.b for c in ws[1])}
json.dump(out, open(sys.argv[2], "w", encoding="utf-8"), ensure_ascii=False)
)PY");
    const std::string py = "/usr/bin/python3 " + quoted((root / "dump.py").string()) + " " +
                           quoted(book.string()) + " " + quoted(dump.string());
    // The skip leaves the test here, so without openpyxl the LibreOffice part does not run either;
    // the checks on the JSON lines above have already been made.
    if (std::system(("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null")) != 0)
        GTEST_SKIP() << "openpyxl is not installed";
    ASSERT_EQ(std::system(py.c_str()), 0);
    const Json wb = *json_parse(slurp(dump));
    EXPECT_EQ(wb["sheets"], Json::parse(R"(["配方汇总", "肥料用量"])"));
    const Json& sheet = wb["配方汇总"];
    EXPECT_EQ(sheet["freeze"], "A2");
    EXPECT_EQ(wb["肥料用量"]["freeze"], "A2");
    EXPECT_TRUE(sheet["bold"].get<bool>());
    const Json& rows = sheet["rows"];
    ASSERT_EQ(rows.size(), plots + 1);
    const Json& header = rows[0];
    // Finds a column by its heading. An ASSERT cannot be used in a lambda that returns a value, so
    // a missing heading records a failure and yields column 0.
    auto column = [&](const std::string& name) {
        for (std::size_t c = 0; c < header.size(); ++c)
            if (header[c] == name) return c;
        ADD_FAILURE() << name;
        return std::size_t{0};
    };
    bool stopped_seen = false;
    for (std::size_t i = 0; i < plots; ++i) {
        const Json& line = lines[i];
        const Json& row = rows[i + 1];
        SCOPED_TRACE(json_dump(line, true));
        EXPECT_EQ(row[0], line["记录"]);
        std::string place;
        // The place is spread over cells 1 to 7; joined without separators, skipping empty ones,
        // they must give the line's 地点.
        for (std::size_t l = 1; l <= 7; ++l)
            if (row[l].is_string()) place += row[l].get<std::string>();
        if (line.contains("提醒")) {
            stopped_seen = true;
            EXPECT_NE(row.back().get<std::string>().find("磷酸脲"), std::string::npos);
            EXPECT_TRUE(row[column("成本(元/亩)")].is_null());
            continue;
        }
        EXPECT_EQ(place, line["地点"]);
        EXPECT_EQ(row[8].get<double>(), line["目标产量"].get<double>());
        EXPECT_TRUE(row[9].is_number());  // pH
        EXPECT_EQ(row[column("成本(元/亩)")], line["成本"]["元每亩"]);
        std::size_t amounts = 0;
        for (std::size_t t = 1; t < line["肥料配方"].size(); ++t) {
            const std::string type = line["肥料配方"][t][0];
            const std::string text = line["肥料配方"][t][1];
            const Json& amount = row[column(type + "用量(㎏/亩)")];
            ASSERT_TRUE(amount.is_number()) << type;
            // The document cell shows the same amount per mu.
            // Organic manure is shown in whole kilograms.
            const double v = amount.get<double>();
            // For organic manure the cast drops the fraction, so 1500.0 is looked for as
            // "1500㎏/亩".
            const std::string per_mu =
                (type == "有机肥" ? number_text(static_cast<long long>(v)) : number_text(v)) +
                "㎏/亩";
            // The amount either follows an opening "(", where more text may come after it, or
            // stands alone between full-width brackets.
            EXPECT_TRUE(text.find("(" + per_mu) != std::string::npos ||
                        text.find("（" + per_mu + "）") != std::string::npos)
                << type << " " << text << " " << per_mu;
            if (type != "有机肥") {
                EXPECT_EQ(text.rfind(row[column(type)].get<std::string>() + "(", 0), 0u) << type;
            }
            ++amounts;
        }
        // The loop above shows that each amount in the document has its cell. Counting the filled
        // amount cells covers the other direction: an extra amount in the workbook makes the two
        // counts differ.
        std::size_t filled = 0;
        for (std::size_t c = 11; c < column("成本(元/亩)"); ++c)
            if (header[c].get<std::string>().find("用量(") != std::string::npos &&
                !row[c].is_null())
                ++filled;
        EXPECT_EQ(filled, amounts);
    }
    // Without this flag the test could pass with the stopped branch never entered.
    EXPECT_TRUE(stopped_seen);

    // 肥料用量: 尿素 with its price; numbers are numbers.
    bool urea = false;
    // The heading row is walked too, but its first cell is not 尿素, so it is passed over.
    for (const auto& row : wb["肥料用量"]["rows"]) {
        if (row[0] != "尿素") continue;
        urea = true;
        EXPECT_TRUE(row[2].is_number());
        EXPECT_EQ(row[6], Json(2.6));
        EXPECT_TRUE(row[7].is_number());
    }
    EXPECT_TRUE(urea);

    // LibreOffice opens it as well.
    if (std::system("command -v soffice >/dev/null 2>&1") == 0) {
        // HOME points into the test's folder, so LibreOffice keeps its profile there and not in
        // the user's own. The cd makes the CSV land beside the workbook.
        const std::string convert = "cd " + quoted(root.string()) +
                                    " && HOME=" + quoted(root.string()) +
                                    " soffice --headless --convert-to " +
                                    quoted("csv:Text - txt - csv (StarCalc):44,34,76") + " " +
                                    quoted(book.string()) + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(convert.c_str()), 0);
        const std::string csv = slurp(root / "汇总.csv");
        EXPECT_NE(csv.find("尿素"), std::string::npos);
        // Commas on both sides require the whole cell to be 450; "450.0" or a quoted text would
        // not match.
        EXPECT_NE(csv.find(",450,"), std::string::npos);  // the yield as a number
    }
}

TEST_F(CliPrices, SummaryThatCannotBeWrittenSaysWhyAndTheDocumentsStay) {
    // A folder of its own, so that counting its entries counts only the documents.
    const fs::path out = root / "docs";
    Outcome r = run({"formula", "--all", "--out", out.string(), "--summary",
                     (root / "无此文件夹" / "汇总.xlsx").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("配方汇总未能写入"), std::string::npos) << r.err;
    // One document per plot must be there although the run reports failure: the unwritable summary
    // must not cost the user the documents.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()),
              static_cast<long>(bank()["土壤养分"].size()));
}
