/*
 * Turns help source text into a document, then reads the XML parts back out of the finished bytes
 * and checks their structure, so the checks cover what is really written. Both document tests
 * flatten the body with outline and compare one string per paragraph; the header and footer are
 * parts of their own and are parsed separately. The unit test builds no document and searches the
 * shipped source text directly.
 */
#include "documents/help_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "docx_reading.h"

using namespace sendrilo;
using namespace docx_reading;

namespace {

// Each body paragraph as "style|indent|text".
std::vector<std::string> outline(const std::string& bytes) {
    // A failed parse is recorded without stopping, since ASSERT cannot be used in a function that
    // returns a value.
    pugi::xml_document doc;
    EXPECT_TRUE(parse(doc, bytes, "word/document.xml"));
    std::vector<std::string> out;
    for (auto p : doc.child("w:document").child("w:body").children("w:p")) {
        // pugixml gives an empty handle for a missing path, so a paragraph without w:ind or
        // w:pStyle yields empty fields, as in "|first|…". Hanging wins if both attributes are
        // present.
        auto ind = p.first_element_by_path("w:pPr/w:ind");
        std::string indent = ind.attribute("w:hanging")     ? "hanging"
                             : ind.attribute("w:firstLine") ? "first"
                                                            : "";
        out.push_back(
            std::string(p.first_element_by_path("w:pPr/w:pStyle").attribute("w:val").value()) +
            "|" + indent + "|" + paragraph_text(p));
    }
    return out;
}

}  // namespace

TEST(HelpText, HeadingsParagraphsAndItems) {
    // Lines of one block are joined: Chinese lines without a gap, "Latin" and "words" with a
    // space. The \r\n must not leave a carriage return in the heading, and "2.5公斤" stays a
    // paragraph although "12、" without a space starts an item.
    const std::string source =
        "%% 注释不输出\n"
        "# 帮助\n"
        "\n"
        "## 一、窗口\r\n"
        "第一行\n"
        "接着写。\n"
        "Latin\n"
        "words\n"
        "\n"
        "### 1. 菜单\n"
        "- 导入数据：读表格\n"
        "  续行\n"
        "1. 第一步\n"
        "12、第十二步\n"
        "2.5公斤不是编号\n";
    auto d = help_document(source, "花生SendriloV3.0");
    EXPECT_EQ(d.title, "帮助");
    auto bytes = d.to_bytes();
    std::vector<std::string> expected{
        "Title||帮助",
        "Heading1||一、窗口",
        "|first|第一行接着写。Latin words",
        "Heading2||1. 菜单",
        "|hanging|•\t导入数据：读表格续行",
        "|hanging|1.\t第一步",
        "|hanging|12、\t第十二步",
        "|first|2.5公斤不是编号",
    };
    EXPECT_EQ(outline(bytes), expected);

    pugi::xml_document header, footer;
    ASSERT_TRUE(parse(header, bytes, "word/header1.xml"));
    EXPECT_EQ(paragraph_text(header.child("w:hdr").child("w:p")), "\t花生SendriloV3.0");
    ASSERT_TRUE(parse(footer, bytes, "word/footer1.xml"));
    auto fp = footer.child("w:ftr").child("w:p");
    // The page number is a field, so its instruction is compared instead of any text.
    EXPECT_STREQ(fp.child("w:fldSimple").attribute("w:instr").value(), " PAGE ");
}

// The shipped texts must come out as documents with a title and chapters.
TEST(HelpText, ShippedTextsCompose) {
    for (const char* name : {"sendrilo_help.txt", "nutrient_principles.txt"}) {
        std::ifstream in(std::string(SENDRILO_SOURCE_DIR) + "/assets/help/" + name,
                         std::ios::binary);
        ASSERT_TRUE(in) << name;
        std::string source((std::istreambuf_iterator<char>(in)), {});
        auto lines = outline(help_document(source, "花生SendriloV3.0").to_bytes());
        ASSERT_FALSE(lines.empty()) << name;
        EXPECT_TRUE(lines.front().starts_with("Title||")) << name;
        // Together with the check on the first line, a count of one means no title appears further
        // down.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.starts_with("Title|"); }),
                  1)
            << name;
        EXPECT_GE(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.starts_with("Heading1|"); }),
                  3)
            << name;
        for (const auto& l : lines) EXPECT_EQ(l.find("%%"), std::string::npos) << l;
    }
}

// The help gives each soil value in the unit the work window and the data bank use: a chloride
// value copied from a lab sheet in the wrong unit would be a thousand times off.
TEST(HelpText, SoilUnitsAgreeWithTheWindow) {
    std::ifstream in(std::string(SENDRILO_SOURCE_DIR) + "/assets/help/sendrilo_help.txt",
                     std::ios::binary);
    ASSERT_TRUE(in);
    std::string source((std::istreambuf_iterator<char>(in)), {});
    auto line_start = source.find("土壤养分区显示当前地块");
    ASSERT_NE(line_start, std::string::npos);
    // If this is the last line and has no line break, find gives npos and substr simply runs to
    // the end of the text.
    const std::string line = source.substr(line_start, source.find('\n', line_start) - line_start);
    // The unit named after each value is the first "单位为" that follows it.
    auto unit_of = [&](const std::string& value) {
        auto at = line.find(value);
        if (at == std::string::npos) return std::string("(missing)");
        auto unit = line.find("单位为", at);
        if (unit == std::string::npos) return std::string("(none)");
        unit += std::string("单位为").size();
        std::size_t end = line.size();
        // A stop that does not occur gives npos, the largest value, so min ignores it and the unit
        // ends at the nearest stop found.
        for (const char* stop : {"；", "（", "。"}) end = std::min(end, line.find(stop, unit));
        return line.substr(unit, end - unit);
    };
    EXPECT_EQ(unit_of("有效磷"), "㎎/㎏");
    EXPECT_EQ(unit_of("交换性钙"), "cmol/㎏");
    EXPECT_EQ(unit_of("氯离子"), "g/㎏");
    EXPECT_EQ(unit_of("有机质"), "g/㎏");
}
