/*
 * Composes formula documents from sample data, then reads the resulting package back as XML and
 * checks text, formatting and structure. Most tests follow one path: fill a FormulaDocument, turn
 * it into bytes, parse one part of the package and walk its nodes. Other tests cover the pieces
 * around it, such as titles, file names, time texts, the note about replaced characters and
 * writing to disk. The expectations are exact, down to the split of text into runs, so a change of
 * layout or wording has to be made here as well.
 */
#include "documents/formula_docx.h"

#include "core/model/formula_kind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>

#include "core/model/utf8.h"
#include "docx_reading.h"
#include "temp_folder.h"

using namespace sendrilo;
using namespace docx_reading;

namespace {

// Fixed name, version and time keep the header and footer texts predictable; with the real clock
// they would differ on each run.
const FormulaDocumentInfo kInfo{"花生Sendrilo", "V3.0", "2026年1月5日8时3分9秒"};

FormulaDocument sample() {
    FormulaDocument d;
    d.地点 = "河北省石家庄市赵县城关镇东关村东队3号地";
    d.目标产量 = 500;
    d.作物名称 = "花生";
    // The first row serves as the table header unless cols_name is set. The rows below it cover
    // the kinds of cell value: text with and without a subscript, integer and floating zero, the
    // text "0", and an ordinary number.
    d.data_list = {
        {"肥料类型", "肥料品种、有效成分及用量"},
        {"磷肥", "过磷酸钙(P₂O₅:16.0)\n600.0公斤/公顷，40.0公斤/亩"},
        {"复合肥", "复合肥(N:15.0,P₂O₅:15.0,K₂O:15.0)\n含P₂O₅与O₅"},
        {"钾肥", 0},
        {"硼肥", 0.0},
        {"锌肥", "0"},
        {"镁肥", 7.5},
    };
    // The line feed and the tab are deliberate: they must end up as a break and a tab inside one
    // run, not as new paragraphs.
    d.施肥方法 = "基肥为主。\n结合整地施入。\t深施。";
    d.注意事项 = "1. 不要混合。\n2. 注意降碱。";
    return d;
}

std::string bytes_of(const FormulaDocument& d, const FormulaDocumentInfo& info = kInfo) {
    return compose_formula_document(d, info).to_bytes();
}

// The returned node is a handle into doc, so the caller must keep doc alive as long as it uses the
// node. EXPECT is used because ASSERT cannot appear in a function that returns a value.
pugi::xml_node body_of(pugi::xml_document& doc, const std::string& bytes) {
    EXPECT_TRUE(parse(doc, bytes, "word/document.xml"));
    return doc.child("w:document").child("w:body");
}

// A missing element or attribute gives an empty string, since pugixml null handles can be queried
// without harm. Expecting "" therefore also means "not present".
std::string attr(pugi::xml_node n, const char* path_to_child, const char* attribute = "w:val") {
    return n.first_element_by_path(path_to_child).attribute(attribute).value();
}

bool has(pugi::xml_node n, const char* path) {
    return static_cast<bool>(n.first_element_by_path(path));
}

// The run formatting as one comparable line: ascii/eastAsia/bold/size/vertAlign.
std::string format_of(pugi::xml_node run) {
    auto rpr = run.child("w:rPr");
    auto fonts = rpr.child("w:rFonts");
    // Three states are kept apart: no bold element gives "", an explicit 0 gives "b0" and anything
    // else gives "b1". A bare element without a value means bold. A bold run with no font, size or
    // alignment reads "|||b1||".
    std::string b =
        rpr.child("w:b")
            ? (rpr.child("w:b").attribute("w:val").value() == std::string("0") ? "b0" : "b1")
            : "";
    return std::string(fonts.attribute("w:ascii").value()) + "|" +
           fonts.attribute("w:hAnsi").value() + "|" + fonts.attribute("w:eastAsia").value() + "|" +
           b + "|" + rpr.child("w:sz").attribute("w:val").value() + "|" +
           rpr.child("w:vertAlign").attribute("w:val").value();
}

std::vector<pugi::xml_node> cells_of(pugi::xml_node tr) {
    return children(tr, "w:tc");
}

}  // namespace

TEST(FormulaDocx, ComposesTitleHeadingsAndParagraphsInOrder) {
    auto bytes = bytes_of(sample());
    pugi::xml_document doc;
    auto body = body_of(doc, bytes);
    std::vector<pugi::xml_node> blocks;
    for (auto n : body.children())
        if (std::string(n.name()) != "w:sectPr") blocks.push_back(n);
    // Stops the test on a wrong count, because the code below indexes the blocks directly.
    ASSERT_EQ(blocks.size(), 8u);
    const char* names[] = {"w:p", "w:p", "w:p", "w:tbl", "w:p", "w:p", "w:p", "w:p"};
    for (std::size_t i = 0; i < blocks.size(); ++i) EXPECT_STREQ(blocks[i].name(), names[i]) << i;

    // Title: style, centred, one bold run.
    EXPECT_EQ(attr(blocks[0], "w:pPr/w:pStyle"), "Title");
    EXPECT_EQ(attr(blocks[0], "w:pPr/w:jc"), "center");
    ASSERT_EQ(children(blocks[0], "w:r").size(), 1u);
    EXPECT_EQ(paragraph_text(blocks[0]), "花生施肥精准配方及施用方法");
    EXPECT_EQ(format_of(blocks[0].child("w:r")), "|||b1||");

    // An empty jc means that the heading carries no alignment element of its own.
    struct Heading {
        std::size_t block;
        const char* text;
        const char* jc;
    } headings[] = {
        {1, "一、肥料配方表", "left"}, {4, "二、施肥方法", ""}, {6, "三、注意事项", ""}};
    for (const auto& h : headings) {
        auto p = blocks[h.block];
        EXPECT_EQ(attr(p, "w:pPr/w:pStyle"), "Heading2") << h.text;
        EXPECT_EQ(attr(p, "w:pPr/w:jc"), h.jc) << h.text;
        ASSERT_EQ(children(p, "w:r").size(), 1u) << h.text;
        EXPECT_EQ(paragraph_text(p), h.text);
        EXPECT_EQ(format_of(p.child("w:r")), "宋体|宋体|宋体|b1|32|") << h.text;
    }

    // Yield and place: ASCII colon after 目标产量, full-width after 地点, one run with a break.
    auto place = blocks[2];
    EXPECT_FALSE(has(place, "w:pPr/w:pStyle"));
    EXPECT_EQ(attr(place, "w:pPr/w:jc"), "right");
    ASSERT_EQ(children(place, "w:r").size(), 1u);
    // The yield is entered per 亩 and shown per hectare as well. A hectare is 15 亩, so 500 becomes
    // 7500.0.
    EXPECT_EQ(
        paragraph_text(place),
        "目标产量:7500.0公斤/公顷(500.0公斤/亩)\n地点：河北省石家庄市赵县城关镇东关村东队3号地");
    EXPECT_EQ(format_of(place.child("w:r")), "宋体|宋体|宋体|b0|24|");

    // Method: first-line indent 1 cm, line feed and tab kept inside the one run.
    auto method = blocks[5];
    // Indents are in twips, 1440 to the inch, so 1 cm is 1440 / 2.54 = 566.9, rounded to 567.
    EXPECT_EQ(attr(method, "w:pPr/w:ind", "w:firstLine"), "567");
    EXPECT_FALSE(method.first_element_by_path("w:pPr/w:ind").attribute("w:left"));
    EXPECT_FALSE(has(method, "w:pPr/w:pStyle"));
    ASSERT_EQ(children(method, "w:r").size(), 1u);
    EXPECT_EQ(paragraph_text(method), "基肥为主。\n结合整地施入。\t深施。");
    EXPECT_EQ(format_of(method.child("w:r")), "宋体|宋体|宋体|b0|24|");

    // Precautions: every line indented 1 cm.
    auto notes = blocks[7];
    EXPECT_EQ(attr(notes, "w:pPr/w:ind", "w:left"), "567");
    EXPECT_FALSE(notes.first_element_by_path("w:pPr/w:ind").attribute("w:firstLine"));
    EXPECT_EQ(paragraph_text(notes), "1. 不要混合。\n2. 注意降碱。");
    EXPECT_EQ(format_of(notes.child("w:r")), "宋体|宋体|宋体|b0|24|");
}

TEST(FormulaDocx, HeaderAndFooterTexts) {
    auto bytes = bytes_of(sample());
    pugi::xml_document header, footer, document;
    ASSERT_TRUE(parse(header, bytes, "word/header1.xml"));
    ASSERT_TRUE(parse(footer, bytes, "word/footer1.xml"));
    auto hp = header.child("w:hdr").child("w:p");
    EXPECT_EQ(attr(hp, "w:pPr/w:pStyle"), "Header");
    EXPECT_EQ(paragraph_text(hp), "\t花生SendriloV3.0");
    auto fp = footer.child("w:ftr").child("w:p");
    EXPECT_EQ(attr(fp, "w:pPr/w:pStyle"), "Footer");
    EXPECT_EQ(paragraph_text(fp), "\t输出时间：2026年1月5日8时3分9秒");

    // The section refers to both through the document's relationships.
    auto sect = body_of(document, bytes).child("w:sectPr");
    pugi::xml_document rels;
    ASSERT_TRUE(parse(rels, bytes, "word/_rels/document.xml.rels"));
    for (auto [ref, target] : {std::pair{"w:headerReference", "header1.xml"},
                               std::pair{"w:footerReference", "footer1.xml"}}) {
        // Follows the relationship id from the section to its target instead of assuming a fixed
        // id, so renumbering the relationships does not break the test.
        std::string id = sect.child(ref).attribute("r:id").value();
        auto rel = rels.child("Relationships").find_child_by_attribute("Id", id.c_str());
        EXPECT_STREQ(rel.attribute("Target").value(), target) << ref;
    }
}

TEST(FormulaDocx, TableLayoutAndCells) {
    auto bytes = bytes_of(sample());
    pugi::xml_document doc;
    auto tbl = body_of(doc, bytes).child("w:tbl");
    ASSERT_TRUE(tbl);
    EXPECT_EQ(attr(tbl, "w:tblPr/w:tblStyle"), "TableGrid");
    EXPECT_EQ(attr(tbl, "w:tblPr/w:jc"), "center");
    EXPECT_EQ(attr(tbl, "w:tblPr/w:tblLayout", "w:type"), "autofit");
    auto grid = children(tbl.child("w:tblGrid"), "w:gridCol");
    ASSERT_EQ(grid.size(), 2u);
    // The first column is half of the text block and the second has a fixed width, so the two grid
    // values are independent of each other.
    EXPECT_EQ(grid[0].attribute("w:w").as_int(), docx::text_block_twips() / 2);
    EXPECT_EQ(grid[1].attribute("w:w").as_int(), 9354);  // 16.5 cm

    auto rows = children(tbl, "w:tr");
    // Seven data rows give seven table rows: the first one is used as the header and is not
    // repeated below it.
    ASSERT_EQ(rows.size(), 7u);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        auto height = rows[r].first_element_by_path("w:trPr/w:trHeight");
        // The minimum heights are 567 twips, about 1 cm, for the header and 340, about 0.6 cm, for
        // the others. Without a height rule Word treats them as minimums, so cells with several
        // lines can grow.
        EXPECT_STREQ(height.attribute("w:val").value(), r == 0 ? "567" : "340") << r;
        EXPECT_FALSE(height.attribute("w:hRule")) << r;
        // A row never splits across a page break; the header row repeats on each page.
        EXPECT_TRUE(rows[r].first_element_by_path("w:trPr/w:cantSplit")) << r;
        EXPECT_EQ(bool(rows[r].first_element_by_path("w:trPr/w:tblHeader")), r == 0) << r;
        ASSERT_EQ(cells_of(rows[r]).size(), 2u) << r;
        for (auto tc : cells_of(rows[r])) {
            EXPECT_EQ(attr(tc, "w:tcPr/w:vAlign"), "center") << r;
            EXPECT_EQ(attr(tc, "w:p/w:pPr/w:jc"), "center") << r;
        }
    }
    // Header cells: 宋体 without an East Asian font, bold off, no size.
    for (auto tc : cells_of(rows[0])) {
        auto runs = children(tc.child("w:p"), "w:r");
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(format_of(runs[0]), "宋体|宋体||b0||");
    }
    EXPECT_EQ(paragraph_text(cells_of(rows[0])[0].child("w:p")), "肥料类型");
    EXPECT_EQ(paragraph_text(cells_of(rows[0])[1].child("w:p")), "肥料品种、有效成分及用量");

    // A cell containing O₅ is split into three runs: the text up to the O, a plain 5 formatted as
    // a bold subscript, and the rest. The rest has no run formatting, shown as "|||||", and falls
    // back on the document defaults. Other cells keep one run. Numeric zero prints as "--", while
    // the text "0" is printed unchanged.
    struct Case {
        std::size_t row;
        std::size_t col;
        std::vector<std::string> run_texts;
        std::vector<std::string> formats;
    } cases[] = {
        {1, 0, {"磷肥"}, {"宋体|宋体|||24|"}},
        {1,
         1,
         {"过磷酸钙(P₂O", "5", ":16.0)\n600.0公斤/公顷，40.0公斤/亩"},
         {"宋体|宋体|宋体||24|", "宋体|宋体|宋体|b1|24|subscript", "|||||"}},
        // Only the first O₅ is split; the rest of the text stays as it is.
        {2,
         1,
         {"复合肥(N:15.0,P₂O", "5", ":15.0,K₂O:15.0)\n含P₂O₅与O₅"},
         {"宋体|宋体|宋体||24|", "宋体|宋体|宋体|b1|24|subscript", "|||||"}},
        {3, 1, {"--"}, {"宋体|宋体|||24|"}},  // integer 0
        {4, 1, {"--"}, {"宋体|宋体|||24|"}},  // 0.0
        {5, 1, {"0"}, {"宋体|宋体|||24|"}},   // the text "0"
        {6, 1, {"7.5"}, {"宋体|宋体|||24|"}},
    };
    for (const auto& c : cases) {
        auto runs = children(cells_of(rows[c.row])[c.col].child("w:p"), "w:r");
        // The run count is checked before the loop, since the loop indexes the expected lists by
        // run number.
        ASSERT_EQ(runs.size(), c.run_texts.size()) << c.row;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(run_text(runs[i]), c.run_texts[i]) << c.row << "/" << i;
            EXPECT_EQ(format_of(runs[i]), c.formats[i]) << c.row << "/" << i;
        }
    }
}

TEST(FormulaDocx, HeaderRowChoiceAndTitleKind) {
    using Rows = std::vector<std::vector<Json>>;
    // Covers where the header row comes from. Without cols_name the first data row is the header.
    // With it, the names are put on top, as in 类型, 钙肥, 磷肥, unless an equal row already exists. In
    // that case nothing is added and the order stays, so 甲 remains first.
    struct Case {
        const char* name;
        Rows data;
        std::vector<std::string> cols_name;
        FormulaKind kind;
        std::vector<std::string> first_column;  // one per table row; empty: no table
        const char* title;
    } cases[] = {
        {"header only",
         Rows{{"肥料类型", "用量"}},
         {},
         FormulaKind::精准,
         {"肥料类型"},
         "花生施肥精准配方及施用方法"},
        {"own header row",
         Rows{{"钙肥", "石膏"}, {"磷肥", 0}},
         {"类型", "用量"},
         FormulaKind::快捷,
         {"类型", "钙肥", "磷肥"},
         "花生施肥快捷配方及施用方法"},
        {"header equal to a row",
         Rows{{"甲", "乙"}, {"类型", "用量"}},
         {"类型", "用量"},
         FormulaKind::快捷,
         {"甲", "类型"},
         "花生施肥快捷配方及施用方法"},
        {"one column",
         Rows{{"类型"}, {"钙肥", "多余"}},
         {},
         FormulaKind::精准,
         {"类型", "钙肥"},
         "花生施肥精准配方及施用方法"},
        {"no rows at all", Rows{}, {}, FormulaKind::精准, {}, "花生施肥精准配方及施用方法"},
    };
    for (const auto& c : cases) {
        FormulaDocument d = sample();
        d.data_list = c.data;
        d.cols_name = c.cols_name;
        d.kind = c.kind;
        // The title is checked twice, once from the function alone and once in the composed
        // document, so the two cannot drift apart.
        EXPECT_EQ(formula_title(d), c.title) << c.name;
        auto bytes = bytes_of(d);
        pugi::xml_document doc;
        auto body = body_of(doc, bytes);
        EXPECT_EQ(paragraph_text(body.child("w:p")), c.title) << c.name;
        auto tbl = body.child("w:tbl");
        // No rows and no column names mean that the table is left out entirely, and there is
        // nothing more to examine for this case.
        if (c.first_column.empty()) {
            EXPECT_FALSE(tbl) << c.name;
            continue;
        }
        auto rows = children(tbl, "w:tr");
        ASSERT_EQ(rows.size(), c.first_column.size()) << c.name;
        // The grid sets the number of cells for every row. The 钙肥 row of the one-column case has
        // two values but must still match the grid, or the table would be ragged.
        std::size_t columns = children(tbl.child("w:tblGrid"), "w:gridCol").size();
        for (std::size_t r = 0; r < rows.size(); ++r) {
            ASSERT_EQ(cells_of(rows[r]).size(), columns) << c.name;
            EXPECT_EQ(paragraph_text(cells_of(rows[r])[0].child("w:p")), c.first_column[r])
                << c.name;
        }
    }
}

TEST(FormulaDocx, TextsXmlCannotHoldAreCleanedAndPackageIsComplete) {
    FormulaDocument d = sample();
    // Mixes three kinds of trouble: control characters, which become spaces; the bytes FF and FE,
    // which are not valid UTF-8 and become one replacement character each; and the noncharacter
    // U+FFFE, which becomes one as well. The markup characters <&> must come back unchanged after
    // escaping and parsing.
    d.地点 = std::string("村\x01屯\x1f") + "\xff\xfe" + "<&>\xEF\xBF\xBE";
    // Both CR LF and a lone CR have to arrive as a single line break.
    d.施肥方法 = "a\r\nb\rc";
    d.记录号 = 7;
    // Ordinary text yields no note, even though the sample contains line feeds and a tab.
    EXPECT_EQ(replaced_text_note(sample()), "");
    d.注意事项 = "注意\xEF\xBF\xBF";
    auto bytes = bytes_of(d);
    pugi::xml_document doc;
    auto body = body_of(doc, bytes);
    // Counts paragraphs and skips the table, so indexes after it are one lower than in a list of
    // all blocks: the method text is 4 here, not 5.
    auto blocks = children(body, "w:p");
    // Replaced, as in a workbook, never dropped: the reader sees that something was there.
    EXPECT_EQ(paragraph_text(blocks[2]).substr(paragraph_text(blocks[2]).find("地点")),
              "地点：村 屯 \xEF\xBF\xBD\xEF\xBF\xBD<&>\xEF\xBF\xBD");
    EXPECT_EQ(paragraph_text(blocks[4]), "a\nb\nc");
    EXPECT_EQ(paragraph_text(blocks[6]), "注意\xEF\xBF\xBD");
    // Compares just the beginning of the message, up to "含有". The method text is not named,
    // because turning carriage returns into line feeds does not count as a replacement.
    EXPECT_EQ(replaced_text_note(d).substr(0, replaced_text_note(d).find("含有")),
              "第 7 条记录的“地点”、“注意事项”");

    // Every part is named in the content types and every relationship points at a part.
    auto names = entry_names(bytes);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "[Content_Types].xml");
    pugi::xml_document types;
    ASSERT_TRUE(parse(types, bytes, "[Content_Types].xml"));
    for (const auto& name : names) {
        pugi::xml_document part_doc;
        // Each entry of the package must be well-formed XML, including the content types and the
        // relationships.
        EXPECT_TRUE(parse(part_doc, bytes, name)) << name;
        // Relationship parts and the content types part itself need no Override entry, so they are
        // exempt from the check below.
        if (name.ends_with(".rels") || name == "[Content_Types].xml") continue;
        // Part names in the content types are absolute, hence the slash in front of the entry
        // name.
        auto over = types.child("Types").find_child_by_attribute("Override", "PartName",
                                                                 ("/" + name).c_str());
        EXPECT_TRUE(over) << name;
    }
    // Relationship targets are relative to the folder of the part that owns them, so "header1.xml"
    // in the document's relationships resolves to "word/header1.xml".
    for (auto [rels_name, base] :
         {std::pair{"_rels/.rels", ""}, std::pair{"word/_rels/document.xml.rels", "word/"}}) {
        pugi::xml_document rels;
        ASSERT_TRUE(parse(rels, bytes, rels_name));
        for (auto rel : rels.child("Relationships").children("Relationship")) {
            std::string target = std::string(base) + rel.attribute("Target").value();
            EXPECT_TRUE(part(bytes, target)) << target;
        }
    }
}

TEST(FormulaDocx, ChineseTimeHasNoLeadingZeros) {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so tm_mon 0 must print as 1月 and 11 as
    // 12月.
    t.tm_year = 2026 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 5;
    t.tm_hour = 0;
    t.tm_min = 3;
    t.tm_sec = 9;
    EXPECT_EQ(chinese_date_time(t), "2026年1月5日0时3分9秒");
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 50;
    EXPECT_EQ(chinese_date_time(t), "2026年12月31日23时59分50秒");
    // Without an argument the text depends on the clock, so only its shape can be checked. Hours,
    // minutes and seconds may be a single 0, but months and days may not.
    EXPECT_TRUE(std::regex_match(chinese_date_time(),
                                 std::regex("[0-9]{4}年[1-9][0-9]?月[1-9][0-9]?日(0|[1-9][0-9]?)时"
                                            "(0|[1-9][0-9]?)分(0|[1-9][0-9]?)秒")));
}

TEST(FormulaDocx, SafeFileNames) {
    // Each forbidden or control character, DEL included, turns into one underscore, so the length
    // in characters is kept. Dots are left alone: "../up.docx" loses just its slash and becomes
    // ".._up.docx", which no longer names another folder.
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"花生施肥精准配方及施用方法(河北省赵县).docx",
         "花生施肥精准配方及施用方法(河北省赵县).docx"},
        {"a/b\\c:d*e?f\"g<h>i|j.docx", "a_b_c_d_e_f_g_h_i_j.docx"},
        {std::string("x\ny\tz\x7f") + ".docx", "x_y_z_.docx"},
        {"../up.docx", ".._up.docx"},
    };
    for (const auto& c : cases) EXPECT_EQ(safe_file_name(c.in), c.out) << c.in;
    FormulaDocument d = sample();
    // The slash in the place shows that the composed name goes through the same replacement.
    d.地点 = "省/市";
    d.kind = FormulaKind::快捷;
    EXPECT_EQ(formula_file_name(d), "花生施肥快捷配方及施用方法(省_市).docx");
    // No location at all: the record number names the plot.
    d.地点 = "";
    d.记录号 = 12;
    EXPECT_EQ(formula_file_name(d), "花生施肥快捷配方及施用方法(第12条记录).docx");
}

// Soil values counted as 0 are named in one line right after the table.
TEST(FormulaDocx, MissingValuesLineFollowsTheTable) {
    FormulaDocument d = sample();
    // With this list filled, an extra paragraph stands between the table and the next heading. The
    // other tests leave the list empty, and their block indexes depend on that.
    d.缺少化验值 = {"有效氮", "有效磷"};
    pugi::xml_document doc;
    auto tbl = body_of(doc, bytes_of(d)).child("w:tbl");
    ASSERT_TRUE(tbl);
    auto note = tbl.next_sibling("w:p");
    EXPECT_EQ(paragraph_text(note), "注：以下化验值缺失，按 0 计算：有效氮、有效磷");
    EXPECT_EQ(format_of(note.child("w:r")), "宋体|宋体|宋体|b0|24|");
    // The method heading must follow directly, which shows that the values share one line instead
    // of taking a paragraph each.
    EXPECT_EQ(paragraph_text(note.next_sibling("w:p")), "二、施肥方法");
}

TEST(FormulaDocx, TemplateDefaultRunIsSongTwelvePoint) {
    // The text after "P₂O₅" in a formula cell has no font of its own; it must look like the rest.
    auto bytes = compose_formula_document(sample(), kInfo).to_bytes();
    pugi::xml_document styles;
    ASSERT_TRUE(parse(styles, bytes, "word/styles.xml"));
    auto rpr = styles.child("w:styles").child("w:docDefaults").child("w:rPrDefault").child("w:rPr");
    EXPECT_STREQ(rpr.child("w:rFonts").attribute("w:ascii").value(), "宋体");
    EXPECT_STREQ(rpr.child("w:rFonts").attribute("w:hAnsi").value(), "宋体");
    EXPECT_STREQ(rpr.child("w:rFonts").attribute("w:eastAsia").value(), "宋体");
    // Word stores font sizes in half points, so 24 means 12 points and equals the size set on the
    // other runs of a formula cell.
    EXPECT_STREQ(rpr.child("w:sz").attribute("w:val").value(), "24");
}

TEST(FormulaDocxFile, WritesIntoAGivenPath) {
    const sendrilo::testing::TempFolder dir;
    // The file name contains Chinese characters, so it is converted from UTF-8 explicitly rather
    // than read in the platform's narrow encoding.
    auto file = dir.path() / utf8_path(formula_file_name(sample()));
    // An empty string means success; anything else is the error text.
    EXPECT_EQ(write_formula_docx(sample(), file, kInfo), "");
    pugi::xml_document doc;
    ASSERT_TRUE(parse(doc, file_bytes(file), "word/document.xml"));
    // A missing target folder is reported as an error and is not created on the way.
    EXPECT_NE(write_formula_docx(sample(), dir.path() / "missing" / "x.docx", kInfo), "");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

// Word asks to repair a document whose property elements are out of schema order.
TEST(FormulaDocx, PropertyElementsFollowSchemaOrder) {
    // Lists, for each parent element, the children that may occur and their order. A child missing
    // from its parent's list fails the test, so a newly written property has to be entered here at
    // its place in the schema. Parents without an entry are not checked themselves.
    const std::map<std::string, std::vector<std::string>> order{
        {"w:pPr",
         {"w:pStyle", "w:keepNext", "w:keepLines", "w:pageBreakBefore", "w:widowControl", "w:numPr",
          "w:pBdr", "w:shd", "w:tabs", "w:snapToGrid", "w:spacing", "w:ind", "w:contextualSpacing",
          "w:jc", "w:outlineLvl", "w:rPr"}},
        {"w:rPr",
         {"w:rStyle", "w:rFonts", "w:b", "w:bCs", "w:i", "w:iCs", "w:color", "w:kern", "w:sz",
          "w:szCs", "w:u", "w:vertAlign", "w:lang"}},
        {"w:tblPr",
         {"w:tblStyle", "w:tblW", "w:jc", "w:tblInd", "w:tblBorders", "w:tblLayout", "w:tblCellMar",
          "w:tblLook"}},
        {"w:tcPr", {"w:tcW", "w:gridSpan", "w:vMerge", "w:tcBorders", "w:shd", "w:vAlign"}},
        {"w:sectPr",
         {"w:headerReference", "w:footerReference", "w:pgSz", "w:pgMar", "w:cols", "w:docGrid"}},
        {"w:tblBorders", {"w:top", "w:left", "w:bottom", "w:right", "w:insideH", "w:insideV"}},
        {"w:tblCellMar", {"w:top", "w:left", "w:bottom", "w:right"}},
        {"w:style",
         {"w:name", "w:basedOn", "w:next", "w:uiPriority", "w:semiHidden", "w:unhideWhenUsed",
          "w:qFormat", "w:pPr", "w:rPr", "w:tblPr"}},
        {"w:settings",
         {"w:zoom", "w:defaultTabStop", "w:drawingGridVerticalSpacing", "w:characterSpacingControl",
          "w:compat", "w:themeFontLang", "w:decimalSymbol", "w:listSeparator"}},
        {"w:tbl", {"w:tblPr", "w:tblGrid", "w:tr"}},
        {"w:tr", {"w:trPr", "w:tc"}},
        {"w:trPr", {"w:cantSplit", "w:trHeight", "w:tblHeader"}},
        {"w:tc", {"w:tcPr", "w:p"}},
        {"w:p", {"w:pPr", "w:r", "w:fldSimple"}},
    };
    auto bytes = bytes_of(sample());
    int checked = 0;
    for (const char* name : {"word/document.xml", "word/styles.xml", "word/settings.xml",
                             "word/header1.xml", "word/footer1.xml"}) {
        pugi::xml_document doc;
        ASSERT_TRUE(parse(doc, bytes, name)) << name;
        // Walks the tree with an explicit stack. The visiting order does not matter, since order
        // is judged only among the children of one node. The nodes point into doc, which lives for
        // one part.
        std::vector<pugi::xml_node> stack{doc.document_element()};
        while (!stack.empty()) {
            auto node = stack.back();
            stack.pop_back();
            auto it = order.find(node.name());
            std::size_t last = 0;
            for (auto child : node.children()) {
                // Text nodes have no place in the order lists.
                if (child.type() != pugi::node_element) continue;
                // The child is pushed before the lookup result is tested, so elements below an
                // unlisted parent are still reached.
                stack.push_back(child);
                if (it == order.end()) continue;
                auto& seq = it->second;
                auto at = std::find(seq.begin(), seq.end(), child.name());
                // Stops here because the index computed next would be past the end of the list.
                ASSERT_NE(at, seq.end()) << name << ": " << child.name() << " in " << node.name();
                auto index = static_cast<std::size_t>(at - seq.begin());
                // Rows, cells, runs and paragraphs may repeat; everything else comes once.
                EXPECT_GE(index, last) << name << ": " << child.name() << " in " << node.name();
                last = index;
                ++checked;
            }
        }
    }
    // Guards against a pass without content: if parsing or element names changed so that hardly
    // anything matched the lists, the loop alone would report no failure.
    EXPECT_GT(checked, 100);
}
