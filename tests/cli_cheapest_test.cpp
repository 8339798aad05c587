// The batch formula with the cheapest choice through the built command-line program.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "cli_running.h"
#include "core/formula/fertilizer_price.h"
#include "docx_reading.h"

namespace fs = std::filesystem;
using namespace sendrilo;
using namespace sendrilo::testing;

namespace {

class CliCheapest : public CliFolder {
  protected:
    // Every fertiliser of the seed priced, differently for each.
    void price_everything() {
        Json b = seed_bank();
        int k = 0;
        for (auto& [type, catalogue] : b["肥料养分"].items())
            for (auto& [name, entry] : catalogue.items())
                entry[kPriceKey] = 1.0 + (k++ * 37 % 61) / 10.0;
        bank(b);
    }
};

std::string document_text(const fs::path& docx) {
    pugi::xml_document doc;
    EXPECT_TRUE(docx_reading::parse(doc, slurp(docx), "word/document.xml"));
    std::string out;
    for (auto p : doc.select_nodes("//w:p")) out += docx_reading::paragraph_text(p.node()) + "\n";
    return out;
}

// The cells of a worksheet of the workbook, row by row, as text (numbers as written); an
// empty cell is "".
std::vector<std::vector<std::string>> sheet_cells(const fs::path& xlsx, int sheet) {
    std::vector<std::vector<std::string>> rows;
    const auto xml = docx_reading::part(docx_reading::file_bytes(xlsx),
                                        "xl/worksheets/sheet" + std::to_string(sheet) + ".xml");
    if (!xml) return rows;
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(xml->c_str()));
    for (auto row : doc.select_nodes("//*[local-name()='row']")) {
        std::vector<std::string> cells;
        for (auto c : row.node().children("c")) {
            // Empty cells are not written: the reference's letters give the column.
            std::size_t col = 0;
            for (const char* k = c.attribute("r").value(); *k >= 'A' && *k <= 'Z'; ++k)
                col = col * 26 + static_cast<std::size_t>(*k - 'A' + 1);
            if (col == 0) continue;
            cells.resize(std::max(cells.size(), col));
            const bool inline_text = std::string(c.attribute("t").value()) == "inlineStr";
            cells[col - 1] = inline_text ? c.child("is").child("t").text().get()
                                         : c.child("v").text().get();
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

}  // namespace

// Per plot: the cheapest formula costs no more than the plain one, whose cost is the line's
// default; the saving is their difference; the choice names what the document applies.
TEST_F(CliCheapest, EachPlotCostsAtMostItsDefaultAndSaysWhatItSaves) {
    price_everything();
    for (const char* kind : {"precise", "quick"}) {
        SCOPED_TRACE(kind);
        Outcome plain = run({"formula", "--all", "--json", "--kind", kind});
        Outcome cheap = run({"formula", "--all", "--json", "--kind", kind, "--cheapest"});
        ASSERT_EQ(cheap.status, plain.status) << cheap.err;
        const auto before = json_lines(plain.out), after = json_lines(cheap.out);
        ASSERT_EQ(before.size(), after.size());
        int saved = 0;
        for (std::size_t i = 0; i < after.size(); ++i) {
            if (!after[i].contains("成本")) continue;
            const Json& 省钱 = after[i]["省钱"];
            const double was = before[i]["成本"]["元每亩"].get<double>();
            const double now = after[i]["成本"]["元每亩"].get<double>();
            EXPECT_NEAR(省钱["默认成本元每亩"].get<double>(), was, 0.011);
            EXPECT_LE(now, was + 0.011);
            EXPECT_NEAR(省钱["节省元每亩"].get<double>(), was - now, 0.021);
            saved += was - now > 0.01;
            // The chosen calcium fertiliser is what the table applies, unless none is needed.
            const std::string table = after[i]["肥料配方"].dump();
            if (table.find("钙肥") != std::string::npos) {
                EXPECT_NE(table.find(省钱["选择"]["钙肥"].get<std::string>()), std::string::npos)
                    << table;
            }
        }
        EXPECT_GT(saved, 0);
    }
}

// A hand pick keeps its slot; the document's cost line says the choice was the cheapest;
// without any price the run refuses at once.
TEST_F(CliCheapest, HandPicksStayAndTheDocumentSaysSo) {
    Outcome bare = run({"formula", "--record", "1", "--cheapest"});
    EXPECT_NE(bare.status, 0);
    EXPECT_NE(bare.err.find("没有任何肥料单价"), std::string::npos) << bare.err;

    price_everything();
    Outcome picked =
        run({"formula", "--record", "1", "--json", "--cheapest", "--pick", "氮肥=硝酸铵钙"});
    ASSERT_EQ(picked.status, 0) << picked.err;
    const auto lines = json_lines(picked.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["省钱"]["选择"]["氮肥"], "硝酸铵钙");

    const fs::path out = root / "docs";
    Outcome written = run({"formula", "--record", "1", "--cheapest", "--out", out.string()});
    ASSERT_EQ(written.status, 0) << written.err;
    const std::string text = document_text(fs::directory_iterator(out)->path());
    EXPECT_NE(text.find("（按当前单价的最低成本选择，比默认选择每亩节省 "), std::string::npos)
        << text;
}

// The village summary of a cheapest batch: a line above the header names the prices' day, each
// plot has its default cost and its saving beside its cost, "肥料用量" lists what the documents
// apply, and the third sheet "单价" the prices. The plain batch's summary has none of it.
TEST_F(CliCheapest, TheVillageSummaryNamesThePricesAndTheSaving) {
    price_everything();
    const fs::path cheap_file = root / "省钱.xlsx", plain_file = root / "默认.xlsx";
    Outcome cheap = run({"formula", "--all", "--json", "--cheapest", "--summary", cheap_file.string()});
    ASSERT_EQ(cheap.status, 0) << cheap.err;
    Outcome plain = run({"formula", "--all", "--json", "--summary", plain_file.string()});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const auto lines = json_lines(cheap.out);

    const auto plots = sheet_cells(cheap_file, 1);
    ASSERT_EQ(plots.size(), lines.size() + 2);
    ASSERT_EQ(plots[0].size(), 1u);
    EXPECT_NE(plots[0][0].find("日 的单价选择最低成本"), std::string::npos) << plots[0][0];
    EXPECT_EQ(plots[0][0].rfind("各地块的肥料按 20", 0), 0u) << plots[0][0];
    const auto& header = plots[1];
    const auto column = [&](const std::string& name) {
        const auto at = std::find(header.begin(), header.end(), name);
        EXPECT_NE(at, header.end()) << name;
        return static_cast<std::size_t>(at - header.begin());
    };
    const std::size_t cost = column("成本(元/亩)"), was = column("默认选择成本(元/亩)"),
                      saved = column("节省(元/亩)");
    EXPECT_EQ(was, cost + 1);
    EXPECT_EQ(saved, cost + 2);
    EXPECT_EQ(header.back(), "未生成配方的原因");
    int saving = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].contains("省钱")) continue;  // stopped: a reason, no cost
        const auto& row = plots[i + 2];
        ASSERT_GT(row.size(), saved) << i;
        const Json& 省钱 = lines[i]["省钱"];
        EXPECT_DOUBLE_EQ(std::stod(row[cost]), lines[i]["成本"]["元每亩"].get<double>()) << i;
        EXPECT_NEAR(std::stod(row[was]), 省钱["默认成本元每亩"].get<double>(), 0.011) << i;
        EXPECT_DOUBLE_EQ(std::stod(row[saved]), 省钱["节省元每亩"].get<double>()) << i;
        saving += std::stod(row[saved]) > 0;
    }
    EXPECT_GT(saving, 0);

    // 肥料用量: exactly the fertilisers the documents apply.
    std::set<std::string> applied, listed;
    for (const Json& line : lines)
        for (std::size_t r = 1; line.contains("肥料配方") && r < line["肥料配方"].size(); ++r) {
            // Organic manure's cell gives only its amount: it is listed under its type.
            const std::string type = line["肥料配方"][r][0].get<std::string>();
            const std::string cell = line["肥料配方"][r][1].get<std::string>();
            applied.insert(type == "有机肥" ? type : cell.substr(0, cell.find('(')));
        }
    const auto uses = sheet_cells(cheap_file, 2);
    for (std::size_t r = 1; r < uses.size(); ++r) listed.insert(uses[r][0]);
    EXPECT_EQ(listed, applied);
    std::set<std::string> plain_listed;
    const auto plain_uses = sheet_cells(plain_file, 2);
    for (std::size_t r = 1; r < plain_uses.size(); ++r) plain_listed.insert(plain_uses[r][0]);
    EXPECT_NE(listed, plain_listed);

    // 单价: every priced fertiliser of both catalogues, with its catalogue and unit.
    const auto prices = sheet_cells(cheap_file, 3);
    ASSERT_GT(prices.size(), 1u);
    EXPECT_EQ(prices[0], (std::vector<std::string>{"肥料", "养分含量类型", "单价", "单位"}));
    const Json b = seed_bank();
    std::size_t priced = 0;
    for (const auto& [type, catalogue] : b["肥料养分"].items()) priced += catalogue.size();
    EXPECT_EQ(prices.size(), priced + 1);
    const auto urea = std::find_if(prices.begin(), prices.end(), [](const auto& r) {
        return r[0] == "尿素" && r[1] == "百分比(%)";
    });
    ASSERT_NE(urea, prices.end());
    EXPECT_EQ((*urea)[3], "元/㎏");

    // Without --cheapest: two sheets, the header first.
    EXPECT_TRUE(sheet_cells(plain_file, 3).empty());
    EXPECT_EQ(sheet_cells(plain_file, 1)[0][0], "记录");
}
