// The batch formula with the cheapest choice through the built command-line program.

#include <gtest/gtest.h>

#include <filesystem>

#include "cli_running.h"
#include "core/fertilizer_price.h"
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
