// The village summary: gathered from a batch through its per-plot hook, and written as a
// workbook whose numbers stay numbers.

#include "core/formula/formula_summary.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "commands/price_edit.h"
#include "core/formula/batch_formula.h"
#include "core/formula/fertilizer_price.h"
#include "core/model/nutrient_text.h"
#include "core/presenters/batch_window.h"
#include "core/presenters/fertilizer_choice.h"
#include "core/presenters/record_display.h"
#include "documents/soil_table.h"
#include "documents/summary_workbook.h"
#include "docx_reading.h"
#include "engine_fixture.h"
#include "temp_folder.h"

using namespace sendrilo;
using sendrilo::testing::Engine;
namespace fs = std::filesystem;

namespace {

// A string is returned as it is and not through json_dump, so the parts of a location can be
// joined and compared with the plain text of the document.
std::string cell(const Json& v) {
    return v.is_string() ? v.get<std::string>() : json_dump(v);
}

// The amount per mu a document cell shows: "…(31.097㎏/亩, …" or organic "…（2000㎏/亩）".
double shown_per_mu(const std::string& text) {
    // std::regex works on bytes here, so the character class holds the three UTF-8 bytes of "（"
    // beside "(". The search still works because the last of those bytes stands directly before
    // the digits. The bracket is what keeps the hectare figure out: in
    // "尿素(N:46.0)\n975.47㎏/公顷(65.031㎏/亩" the first bracket is followed by a letter and 975.47 by
    // no bracket, so 65.031 is taken.
    std::smatch m;
    EXPECT_TRUE(std::regex_search(text, m, std::regex("[（(]([0-9.]+)(㎏|升)/亩"))) << text;
    return std::stod(m[1]);
}

}  // namespace

// One batch run feeds both sides of the comparison: its hook hands the plots to the summary
// builder and keeps the documents, so a difference can only come from the gathering and not from a
// second calculation.
TEST(FormulaSummary, BatchRowsAreThePlotsDocumentsValueByValue) {
    Engine e;
    e.state.current_record_index = 0;
    // The batch request is built from the window further down, so the plot and the target yields
    // must be on the form before that.
    show_record(e.w, 0);
    set_target_yields(e.form, "花生");
    // Only this fertiliser gets a price, which makes the costs below partial.
    ASSERT_EQ(set_fertilizer_price(e.state, "百分比(%)", "尿素", 2.6), "");
    // Without the alkali-reducing agent the alkaline plot (pH 8.6) stops; the others go on.
    e.catalogue().erase("磷酸脲");

    FormulaSummaryBuilder village(e.state.bank.content());
    std::map<std::size_t, FormulaDocument> documents;
    // Positions are indices into the stored records. Because the list is complete and in order,
    // s.plots[i] later belongs to record i.
    std::vector<std::size_t> positions(e.bank()["土壤养分"].size());
    for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = i;
    const auto batch = 批量配方(
        e.state.bank.content(), positions, window_batch_request(e.w, FormulaKind::精准),
        [&](const BatchPlot& plot, const FormulaDocument* doc) -> std::string {
            // A stopped plot arrives with a null doc. It leaves no entry in documents, yet it
            // still goes to the builder, which keeps its row and its reason.
            if (doc) documents[plot.index] = *doc;
            add_batch_plot(village, *e.state.bank.records(), plot, doc, 450.0);
            return "";
        },
        {}, true);  // the third plot lacks soil values: counted as 0
    // Three plots but two documents: the one at index 1 is the alkaline plot that stopped.
    ASSERT_EQ(batch.plots.size(), 3u);
    ASSERT_EQ(documents.size(), 2u);
    const FormulaSummary s = village.finish();
    ASSERT_EQ(s.plots.size(), 3u);

    // The columns are the types used, in the table's order.
    std::vector<std::string> types;
    for (const auto& c : s.columns) types.push_back(c.type);
    EXPECT_EQ(types.front(), "有机肥");
    // The manure text is an amount without a fertiliser name, so its column is not a named one and
    // the name check further down passes over it.
    EXPECT_FALSE(s.columns.front().named);
    EXPECT_EQ(types[1], "氮肥");

    const SummaryPlot& stopped = s.plots[1];
    // Record numbers count from 1, so index 1 is shown as 2.
    EXPECT_EQ(stopped.record, 2);
    EXPECT_NE(stopped.reason.find("磷酸脲"), std::string::npos) << stopped.reason;
    EXPECT_TRUE(stopped.amounts.empty());
    EXPECT_FALSE(stopped.cost_per_mu);
    // A stop empties the amounts and the cost but not the soil values, which stay as numbers.
    EXPECT_EQ(stopped.pH, Json(8.6));

    for (const auto& [index, doc] : documents) {
        const SummaryPlot& p = s.plots[index];
        SCOPED_TRACE(doc.地点);
        EXPECT_EQ(p.record, static_cast<long long>(index) + 1);
        std::string place;
        for (const auto& l : p.location) place += cell(l);
        EXPECT_EQ(place, doc.地点);
        EXPECT_EQ(p.目标产量, Json(doc.目标产量));
        EXPECT_EQ(p.reason, "");
        ASSERT_TRUE(doc.成本);
        EXPECT_EQ(p.cost_per_mu, yuan(doc.成本->元每亩));
        // Every row of the document is in its column, and nothing else is.
        std::size_t filled = 0;
        for (const auto& a : p.amounts) filled += a ? 1 : 0;
        // The 1 taken off is the header row of data_list. The loop below finds each document row
        // in the summary; this count shows that the summary has no amount beyond them.
        EXPECT_EQ(filled, doc.data_list.size() - 1);
        for (std::size_t r = 1; r < doc.data_list.size(); ++r) {
            const std::string type = cell(doc.data_list[r][0]);
            const std::string text = cell(doc.data_list[r][1]);
            auto c = std::find_if(s.columns.begin(), s.columns.end(),
                                  [&](const SummaryColumn& k) { return k.type == type; });
            ASSERT_NE(c, s.columns.end()) << type;
            const auto& amount = p.amounts[static_cast<std::size_t>(c - s.columns.begin())];
            ASSERT_TRUE(amount) << type;
            EXPECT_DOUBLE_EQ(amount->per_mu, shown_per_mu(text)) << type;
            if (c->named) {
                // rfind with position 0 is a test for a prefix. The bracket belongs to it, so a
                // name that only begins like the shown one does not match.
                EXPECT_EQ(text.rfind(amount->name + "(", 0), 0u) << type;
            }
        }
    }
    EXPECT_EQ(s.plots[0].pH, Json(6.5));
    // An organic matter of 0 stays the number 0 here and does not turn into an empty cell.
    EXPECT_EQ(s.plots[2].有机质, Json(0.0));

    // 尿素 in both formulas: its amounts, price and mean cost per mu.
    auto urea = std::find_if(s.uses.begin(), s.uses.end(),
                             [](const SummaryUse& u) { return u.name == "尿素"; });
    ASSERT_NE(urea, s.uses.end());
    EXPECT_EQ(urea->plots, 2u);
    EXPECT_EQ(urea->unit, "㎏/亩");
    EXPECT_LE(urea->min, urea->mean);
    EXPECT_LE(urea->mean, urea->max);
    EXPECT_EQ(urea->price, 2.6);
    ASSERT_TRUE(urea->mean_cost);
    EXPECT_NEAR(*urea->mean_cost, 2.6 * urea->mean, 0.01);
    EXPECT_EQ(s.uses.front().name, "有机肥");
    EXPECT_FALSE(s.uses.front().price);
    EXPECT_EQ(s.uses.front().plots, 2u);

    // Written and read back: the first sheet holds the header and numbers as numbers.
    const sendrilo::testing::TempFolder tmp;
    const fs::path& dir = tmp.path();
    const fs::path file = dir / kSummaryFileName;
    ASSERT_TRUE(write_summary_workbook(s, file));
    const Sheet sheet = read_xlsx_sheet(file);
    // The header and one row for each of the three plots, the stopped one included.
    ASSERT_EQ(sheet.rows.size(), 4u);
    const auto header = summary_plot_header(s);
    // This has to stop the test on a mismatch, since the loop below indexes the cells by header
    // position.
    ASSERT_EQ(sheet.rows[0].cells.size(), header.size());
    for (std::size_t c = 0; c < header.size(); ++c)
        EXPECT_EQ(sheet.rows[0].cells[c].second, Json(header[c]));
    const auto& first = sheet.rows[1].cells;
    EXPECT_EQ(first[0].second, Json(1.0));
    EXPECT_TRUE(first[9].second.is_number());                          // pH
    // Column 11 is the first fertiliser column, so it pairs with amounts[0].
    EXPECT_EQ(first[11].second, Json(s.plots[0].amounts[0]->per_mu));  // organic manure
    EXPECT_EQ(sheet.rows[2].cells.back().second, Json(stopped.reason));
    // Only 尿素 is priced: the cost is marked partial and names what it leaves out.
    ASSERT_TRUE(s.unpriced);
    // The cost column is found by its title because the number of fertiliser columns before it
    // depends on the batch.
    const auto cost_col = static_cast<std::size_t>(
        std::find(header.begin(), header.end(), "成本(元/亩)") - header.begin());
    // If the title is missing, find returns the end and cost_col equals header.size(), so this one
    // check covers both a missing cost column and a missing column after it.
    ASSERT_LT(cost_col + 1, header.size());
    EXPECT_EQ(header[cost_col + 1], "成本未含（未计价）");
    // Cells are pairs of column and value, and a row may leave out its empty ones. The lookup
    // therefore goes by the stored column, not by place in the list, and a cell that is not there
    // reads as null.
    auto at = [&](std::size_t row, std::size_t col) {
        for (const auto& [c, v] : sheet.rows[row].cells)
            if (c == col) return v;
        return Json(nullptr);
    };
    EXPECT_EQ(at(1, cost_col), Json(*s.plots[0].cost_per_mu));
    EXPECT_EQ(at(1, cost_col + 1),
              Json("部分计价，未含：" + name_list(documents.at(0).成本->未计价)));
    EXPECT_EQ(at(2, cost_col + 1), Json(nullptr));  // stopped: no formula, no cost

    // A folder that cannot take the file says why and leaves nothing behind.
    const auto failed = write_summary_workbook(s, dir / "无此文件夹" / kSummaryFileName);
    EXPECT_FALSE(failed);
    EXPECT_NE(failed.reason, "");
}

// Feeds the builder by hand, without a batch, to fix how rows are grouped: columns by type and
// unit, uses by name and unit.
TEST(FormulaSummary, OneFertilizerInTwoRowsCountsOncePerPlotAndUnitsStayApart) {
    Engine e;
    // The same name is priced in both catalogues, 5 by weight and 7 by volume, so a price taken
    // from the wrong unit would show in the mean costs.
    ASSERT_EQ(set_fertilizer_price(e.state, "百分比(%)", "磷酸脲", 5.0), "");
    ASSERT_EQ(set_fertilizer_price(e.state, "克/升", "磷酸脲", 7.0), "");
    FormulaSummaryBuilder b(e.state.bank.content());
    // The pH is stored as text that reads as a number and must come out as 8.2; the organic matter
    // text does not read as one and must stay as it is.
    const Json record = Json{{"省", "甲"}, {"pH", "8.2"}, {"有机质", "微量"}};
    // Amounts go in per hectare and come out per mu, a fifteenth of that: 45000 becomes 3000.
    b.add(0, record, 500.0,
          {{"有机肥", "有机肥", 45000, false, true},
           {"磷肥", "磷酸脲", 150, false, false},
           {"降碱剂", "磷酸脲", 75, false, false}},
          std::nullopt);
    b.add(1, record, 500.0, {{"降碱剂", "磷酸脲", 30, true, false}}, std::nullopt);
    const FormulaSummary s = b.finish();

    ASSERT_EQ(s.columns.size(), 4u);  // 有机肥, 磷肥, 降碱剂 in kg, 降碱剂 in litres
    EXPECT_EQ(s.columns[3].unit, "L/亩");
    EXPECT_EQ(s.plots[0].amounts[0]->per_mu, 3000.0);
    EXPECT_EQ(s.plots[0].pH, Json(8.2));
    EXPECT_EQ(s.plots[0].有机质, Json("微量"));
    // No cost was passed to add, so the plot has none, although the prices are enough for the mean
    // cost of the single fertiliser.
    EXPECT_FALSE(s.plots[0].cost_per_mu);

    ASSERT_EQ(s.uses.size(), 3u);
    EXPECT_EQ(s.uses[0].name, "有机肥");
    EXPECT_FALSE(s.uses[0].mean_cost);
    EXPECT_EQ(s.uses[1].name, "磷酸脲");
    EXPECT_EQ(s.uses[1].unit, "㎏/亩");
    // Two rows of one plot, 磷肥 and 降碱剂, count as one plot and their amounts are added before the
    // statistics.
    EXPECT_EQ(s.uses[1].plots, 1u);
    EXPECT_EQ(s.uses[1].max, 15.0);  // (150 + 75) / 15
    // 15 kg per mu at 5.
    EXPECT_EQ(s.uses[1].mean_cost, 75.0);
    EXPECT_EQ(s.uses[2].unit, "L/亩");
    EXPECT_EQ(s.uses[2].price, 7.0);
    // 30 litres per hectare are 2 per mu, at the volume price of 7.
    EXPECT_EQ(s.uses[2].mean_cost, 14.0);
}

// Printed, a village summary is readable: A4 landscape, the header on every page, never shrunk
// below 70 %; a wide one runs over several pages, each repeating the columns that name the plot.
TEST(FormulaSummary, PrintsOnA4LandscapeAtAReadableSize) {
    Engine e;
    // All seven levels of the location are filled, so the columns that name the plot take up width
    // in both cases.
    const Json record = Json{{"省", "山东省"}, {"市", "临沂市"}, {"县", "莒南县"}, {"乡", "大店镇"},
                             {"村", "东山村"}, {"屯", "一组"},   {"地块", "1号地"}, {"pH", 6.5}};
    struct Case {
        const char* what;
        std::vector<FormulaAmount> rows;
        bool fits_one_page_wide;
    };
    std::vector<FormulaAmount> every;
    for (const char* type : {"氮肥", "磷肥", "钾肥", "钙肥", "镁肥", "硫肥", "硼肥", "钼肥", "铁肥",
                             "锌肥", "铜肥", "锰肥", "钴肥"})
        every.push_back({type, std::string(type) + "甲", 100, false, false});
    const Case cases[] = {{"two fertilisers", {{"氮肥", "尿素", 100, false, false}}, true},
                          {"every fertiliser", every, false}};
    const sendrilo::testing::TempFolder tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FormulaSummaryBuilder b(e.state.bank.content());
        b.add(0, record, 450.0, c.rows, std::nullopt);
        const fs::path file = tmp.path() / kSummaryFileName;
        ASSERT_TRUE(write_summary_workbook(b.finish(), file));
        const std::string bytes = docx_reading::file_bytes(file);
        pugi::xml_document sheet, book;
        // A part that is not in the archive becomes an empty text, which pugixml refuses to load,
        // so the test stops here and does not go on with an empty tree.
        ASSERT_TRUE(sheet.load_string(docx_reading::part(bytes, "xl/worksheets/sheet1.xml").value_or("").c_str()));
        ASSERT_TRUE(book.load_string(docx_reading::part(bytes, "xl/workbook.xml").value_or("").c_str()));
        const pugi::xml_node setup = sheet.child("worksheet").child("pageSetup");
        // 9 is the code for A4 in the spreadsheet format.
        EXPECT_EQ(setup.attribute("paperSize").as_int(), 9);
        EXPECT_STREQ(setup.attribute("orientation").value(), "landscape");
        // Repeated rows and columns are kept in the workbook part, not in the sheet, under this
        // built-in name. The default of -1 keeps a name without a sheet index from passing as one
        // for the first sheet.
        std::string titles;
        for (pugi::xml_node n : book.child("workbook").child("definedNames").children())
            if (std::string(n.attribute("name").value()) == "_xlnm.Print_Titles" &&
                n.attribute("localSheetId").as_int(-1) == 0)
                titles = n.text().get();
        EXPECT_NE(titles.find("$1:$1"), std::string::npos) << titles;
        double width = 0;
        for (pugi::xml_node col : sheet.child("worksheet").child("cols").children("col"))
            width += col.attribute("width").as_double();
        // pugixml gives null nodes for missing children and false for a missing attribute, so a
        // sheet without the setting reads as not fitted.
        const bool fit = sheet.child("worksheet").child("sheetPr").child("pageSetUpPr")
                             .attribute("fitToPage").as_bool();
        EXPECT_EQ(fit, c.fits_one_page_wide) << width;
        if (fit) {
            // The default of -1 tells a missing attribute from a written 0; only a written 0
            // leaves the number of pages down open.
            EXPECT_EQ(setup.attribute("fitToHeight").as_int(-1), 0);  // as many pages long as needed
            // A4 landscape holds about 150 column units at full size.
            EXPECT_LE(width * 0.7, 150) << "shrunk below 70 %";
        } else {
            // A missing scale reads as 0 and fails here too.
            EXPECT_GE(setup.attribute("scale").as_int(), 70);
            EXPECT_NE(titles.find("$A:$H"), std::string::npos) << titles;  // 记录 and the levels
        }
    }
}
