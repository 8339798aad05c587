// Prices, costs and the summary workbook through the built command-line program.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/fertilizer_price.h"
#include "core/json_file.h"

namespace fs = std::filesystem;
using namespace sendrilo;

namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void spit(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

class CliPrices : public ::testing::Test {
  protected:
    fs::path root, data;

    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "sendrilo-prices-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        root = templ;
        data = root / "data";
        fs::create_directories(data);
        fs::copy_file(fs::path(SENDRILO_SOURCE_DIR) / "assets" / "data_bank_施肥(begin).txt",
                      data / "data_bank_施肥.txt");
    }
    void TearDown() override { fs::remove_all(root); }

    std::string bank_bytes() { return slurp(data / "data_bank_施肥.txt"); }
    Json bank() { return *json_parse(bank_bytes()); }

    Outcome run(const std::vector<std::string>& args) {
        std::string cmd = "cd " + quoted(root.string()) + " && HOME=" + quoted(root.string()) +
                          " " + quoted(SENDRILO_CLI) + " --data-dir " + quoted(data.string());
        for (const auto& a : args) cmd += " " + quoted(a);
        cmd += " >" + quoted((root / "out.txt").string()) + " 2>" +
               quoted((root / "err.txt").string()) + " </dev/null";
        int raw = std::system(cmd.c_str());
        Outcome r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = slurp(root / "out.txt");
        r.err = slurp(root / "err.txt");
        return r;
    }
};

}  // namespace

TEST_F(CliPrices, RefusedPricesLeaveTheDataBankAsItWas) {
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
    EXPECT_EQ(fertilizer_price(bank(), "百分比(%)", "尿素"), 2.6);
    EXPECT_EQ(fertilizer_price(bank(), "克/升", "液体镁肥"), 12.0);

    Outcome list = run({"prices"});
    ASSERT_EQ(list.status, 0);
    EXPECT_EQ(list.out.rfind("名称\t类型\t单价\t单位\n", 0), 0u);
    EXPECT_NE(list.out.find("\n尿素\t百分比(%)\t2.6\t元/㎏\n"), std::string::npos);
    EXPECT_NE(list.out.find("\n液体镁肥\t克/升\t12.0\t元/L\n"), std::string::npos);
    EXPECT_NE(list.out.find("\n硫酸钾\t百分比(%)\t\t元/㎏\n"), std::string::npos);

    ASSERT_EQ(run({"price", "尿素", "-"}).status, 0);
    EXPECT_FALSE(bank()["肥料养分"]["百分比(%)"]["尿素"].contains("单价"));
}

TEST_F(CliPrices, PriceFileSetsTheKnownNamesAndReportsTheOthers) {
    spit(root / "价格.csv",
         "\xEF\xBB\xBF名称,单价,类型\r\n尿素,2.6\r\n\r\n\"硫酸钾\",4.1,百分比(%)\r\n"
         "液体镁肥,12,克/升\r\n金坷垃,9\r\n");
    Outcome r = run({"prices", "import", (root / "价格.csv").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("已设置 3 个"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("金坷垃（百分比(%)）"), std::string::npos) << r.err;
    EXPECT_EQ(fertilizer_price(bank(), "百分比(%)", "硫酸钾"), 4.1);
    EXPECT_EQ(fertilizer_price(bank(), "克/升", "液体镁肥"), 12.0);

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
