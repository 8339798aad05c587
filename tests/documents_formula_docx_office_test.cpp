// Opens a formula document in LibreOffice (converted to PDF) and reads the text back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "documents/formula_docx.h"

#include "core/model/formula_kind.h"
#include "docx_reading.h"
#include "temp_folder.h"

using namespace sendrilo;
using namespace docx_reading;

namespace {

// Asks the shell whether the program is on the path and goes by the exit status. The name becomes
// part of a command line, so pass a plain program name.
bool have(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// PDF text extraction may break lines and add blanks at other places than the document does, so
// both sides are compared without them. Working byte by byte is fine for UTF-8, since bytes of
// multi-byte characters are never ASCII blanks.
std::string without_blanks(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t' && c != '\f') out += c;
    return out;
}

}  // namespace

TEST(FormulaDocxOffice, LibreOfficeReadsTitleAndEveryTableLabel) {
    if (!have("soffice") || !have("pdftotext"))
        GTEST_SKIP() << "NOTICE: soffice or pdftotext is not installed; the document was not "
                        "checked in LibreOffice (scripts/install-deps --test installs them)";
    const sendrilo::testing::TempFolder dir;
    FormulaDocument d;
    d.地点 = "河北省石家庄市赵县城关镇东关村东队3号地";
    // Given per 亩; the document also shows it per hectare, 300 × 15 = 4500.0.
    d.目标产量 = 300;
    d.作物名称 = "花生";
    d.kind = FormulaKind::快捷;
    // The number 0 for 硼肥 must appear as "--" in the extracted text.
    d.data_list = {
        {"肥料类型", "肥料品种、有效成分及用量"},
        {"钙肥", "石膏(CaO:32.0)\n375.0公斤/公顷，25.0公斤/亩"},
        {"复合肥", "复合肥(N:15.0,P₂O₅:15.0,K₂O:15.0)\n600.0公斤/公顷，40.0公斤/亩"},
        {"硼肥", 0},
        {"有机肥", "腐熟农家肥\n30000.0公斤/公顷"},
    };
    d.施肥方法 = "花生施肥以基肥为主。\n结合整地一次施入。";
    d.注意事项 = "石膏不要与过磷酸钙混合。";
    auto file = dir.path() / "formula.docx";
    ASSERT_EQ(write_formula_docx(d, file, {"花生Sendrilo", "V3.0", "2026年1月5日8时3分9秒"}), "");

    // A profile of its own, so parallel runs and a running office do not interfere.
    std::string command = "cd '" + dir.path().string() + "' && timeout 180 soffice " +
                          "-env:UserInstallation=file://" + (dir.path() / "profile").string() +
                          " --headless --convert-to pdf --outdir . formula.docx >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // The exit status alone does not prove that a PDF was written, so the file itself is checked
    // before its text is extracted.
    ASSERT_TRUE(std::filesystem::exists(dir.path() / "formula.pdf"));
    ASSERT_EQ(std::system(
                  ("cd '" + dir.path().string() + "' && pdftotext formula.pdf formula.txt").c_str()),
              0);
    std::string text = without_blanks(file_bytes(dir.path() / "formula.txt"));
    for (std::string expected :
         {"花生施肥快捷配方及施用方法", "一、肥料配方表", "肥料类型", "肥料品种、有效成分及用量",
          "钙肥", "复合肥", "硼肥", "有机肥", "--", "二、施肥方法", "三、注意事项",
          "目标产量:4500.0公斤/公顷(300.0公斤/亩)", "地点：河北省石家庄市赵县城关镇东关村东队3号地",
          "花生SendriloV3.0", "输出时间：2026年1月5日8时3分9秒", "石膏不要与过磷酸钙混合。"})
        EXPECT_NE(text.find(without_blanks(expected)), std::string::npos) << expected;
}
