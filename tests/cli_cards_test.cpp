// "sendrilo-cli cards" end to end: the PDF's and the .docx's pages, their QR codes read back with
// zbarimg against the cards' texts, the short messages and the households listed without a card.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "cli_running.h"
#include "core/formula/household_cards.h"
#include "core/model/local_time.h"

using namespace sendrilo;
using namespace sendrilo::testing;

namespace {

bool have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

class CliCards : public CliFolder {
  protected:
    Json b = seed_bank();
    std::size_t households = 0;

    void SetUp() override {
        CliFolder::SetUp();
        Json& records = b["土壤养分"];
        records[0]["样品编号"] = "LW-2026-0031";
        // Nine households of 东山村 without a test (one without a phone), one of a village
        // without any sample.
        for (int i = 0; i < 9; ++i) {
            Json h = records[0];
            for (const char* key : {"氮", "磷", "钾", "钙", "镁", "硫", "硼", "钼", "铁", "锌",
                                    "铜", "锰", "氯", "钴", "硅", "硒", "钠", "有机质", "pH"})
                h.erase(key);
            h.erase("样品编号");
            h["屯"] = i % 2 ? "一组" : "二组";
            h["地块"] = std::to_string(i + 10) + "号地";
            h["户主"] = "农户" + std::to_string(i);
            if (i) h["联系电话"] = "1380000000" + std::to_string(i);
            h["面积"] = 1.5 + i;
            records.push_back(h);
            ++households;
        }
        Json stray = records.back();
        stray["村"] = "无样村";
        stray["户主"] = "孤户";
        records.push_back(stray);
        bank(b);
    }

    // The cards of 东山村 as the engine gives them.
    std::vector<std::string> expected_texts(const CardOffice& office) {
        const BankContent content = bank_content(b);
        CardRequest request;
        for (std::size_t i = 0; i < content.records->size(); ++i)
            if (soil_record(*content.records, i).地点[4] == "东山村") request.positions.push_back(i);
        request.request_for = [&content](const SoilRecord& record) {
            FormulaRequest f;
            f.目标产量 = 450;
            f.choice = 默认肥料(content, f.作物, f.养分含量, choice_soil(content, f.作物, record));
            return f;
        };
        struct stat st {};
        ::stat((data / "data_bank_施肥.txt").c_str(), &st);
        request.bank_date = local_time_text(st.st_mtime, "%Y%m%d");
        std::vector<std::string> texts;
        household_cards(content, request, [&](const CardOutcome& o) {
            if (o.card) texts.push_back(card_text(*o.card, office));
            return true;
        });
        return texts;
    }

    // The texts of every QR code on the pages of a PDF, read at 300 dpi.
    std::vector<std::string> decoded(const fs::path& pdf, std::size_t* pages) {
        const fs::path dir = root / "pages";
        fs::remove_all(dir);
        fs::create_directories(dir);
        EXPECT_EQ(std::system(("pdftoppm -r 300 -png " + quoted(pdf.string()) + " " +
                               quoted((dir / "p").string()))
                                  .c_str()),
                  0);
        *pages = 0;
        std::vector<std::string> texts;
        for (const auto& e : fs::directory_iterator(dir)) {
            ++*pages;
            const fs::path raw = root / "zbar.txt";
            // zbarimg's status says whether it found symbols; the texts below decide. Only a
            // shell that did not start is a fault here.
            const int status =
                std::system(("zbarimg -q --raw -Sdisable -Sqrcode.enable " + quoted(e.path().string()) +
                             " >" + quoted(raw.string()) + " 2>/dev/null")
                                .c_str());
            EXPECT_NE(status, -1) << "zbarimg did not run";
            // One symbol after another, each ended by a line feed; every card opens with its title.
            const std::string out = slurp(raw);
            const std::string title = std::string(kCardTitle) + "\n";
            for (std::size_t at = out.find(title); at != std::string::npos;) {
                const std::size_t next = out.find("\n" + title, at);
                const std::size_t end = next == std::string::npos ? out.size() - 1 : next;
                texts.push_back(out.substr(at, end - at));
                at = next == std::string::npos ? next : next + 1;
            }
        }
        return texts;
    }
};

}  // namespace

TEST_F(CliCards, QrCodesHoldTheCardsTextsAndEveryPageLayoutHoldsEveryCard) {
    if (!have("pdftoppm") || !have("zbarimg")) GTEST_SKIP() << "pdftoppm or zbarimg missing";
    const CardOffice office{"县农技站", "1234567", "2027年3月1日"};
    std::vector<std::string> want = expected_texts(office);
    ASSERT_EQ(want.size(), 2 + households);  // two sampled plots and the nine households
    std::sort(want.begin(), want.end());

    for (int per_page : {4, 2, 1}) {
        SCOPED_TRACE(per_page);
        const Outcome r = run({"cards", "--where", "村=东山村", "--per-page",
                               std::to_string(per_page), "--out", "卡.pdf", "--docx", "--office",
                               "县农技站", "--phone", "1234567", "--date", "2027年3月1日"});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find("已生成建议卡：11张（其中参照同屯或同村化验结果：9张）"),
                  std::string::npos)
            << r.out;
        std::size_t pages = 0;
        std::vector<std::string> got = decoded(root / "卡.pdf", &pages);
        EXPECT_EQ(pages, (want.size() + per_page - 1) / per_page);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want);

        // The .docx as a word processor prints it: the same layout, each card with its code.
        if (!have("soffice")) continue;
        const std::string convert = "cd " + quoted(root.string()) + " && timeout 180 soffice " +
                                    "-env:UserInstallation=file://" + (root / "profile").string() +
                                    " --headless --convert-to pdf --outdir docx 卡.docx >/dev/null 2>&1";
        ASSERT_EQ(std::system(convert.c_str()), 0) << convert;
        std::size_t docx_pages = 0;
        got = decoded(root / "docx" / "卡.pdf", &docx_pages);
        EXPECT_EQ(docx_pages, pages);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want);
    }
}

TEST_F(CliCards, ShortMessagesForHouseholdsWithPhonesAndTheVillageWithoutASampleListed) {
    const Outcome r = run({"cards", "--all", "--out", "全部.pdf", "--docx", "--sms", "短信.csv",
                           "--office", "县农技站", "--phone", "1234567"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;  // one household got no card
    EXPECT_NE(r.out.find("孤户）：本村没有化验地块，未生成建议卡"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(root / "全部.pdf"));
    EXPECT_TRUE(fs::exists(root / "全部.docx"));

    const std::string csv = slurp(root / "短信.csv");
    ASSERT_EQ(csv.rfind("\xEF\xBB\xBF联系电话,短信内容\r\n", 0), 0u);
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);
    std::size_t rows = 0;
    while (std::getline(lines, line)) {
        ++rows;
        const std::string text = line.substr(line.find(',') + 1, line.size() - line.find(',') - 2);
        EXPECT_LE(char_count(text), kSmsMaxChars) << text;
        EXPECT_EQ(text.rfind("东山村农户", 0), 0u) << text;
        EXPECT_NE(text.find("。县农技站1234567"), std::string::npos) << text;
    }
    EXPECT_EQ(rows, households - 1);  // the household without a phone gets no message
    // The office is remembered for the next run.
    EXPECT_NE(slurp(data / "建议卡设置.txt").find("1234567"), std::string::npos);

    // Edited by hand into plain text, the settings are not read: the run says so.
    spit(data / "建议卡设置.txt", "乡农技站 7654321\n");
    const Outcome edited = run({"cards", "--where", "村=东山村", "--out", "编辑后.pdf"});
    EXPECT_EQ(edited.status, 0) << edited.err;
    EXPECT_NE(edited.err.find("建议卡设置.txt 无法读取"), std::string::npos) << edited.err;
}

TEST_F(CliCards, BadUsageChangesNothing) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"cards"}, {"cards", "--all", "--per-page", "3"}, {"cards", "--all", "--out", "卡.txt"}}) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 2) << r.err;
    }
    EXPECT_FALSE(fs::exists(root / "建议卡.pdf"));
}
