// "sendrilo-cli overview" end to end: the built program over a data folder of its own.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli_running.h"
#include "core/model/json_file.h"

namespace fs = std::filesystem;
using namespace sendrilo;
using namespace sendrilo::testing;

namespace {

class CliOverview : public CliFolder {
  protected:
    void SetUp() override {
        CliFolder::SetUp();
        Json b = seed_bank();
        // Three plots of one village over the shipped ones: phosphorus 10 and 30 against the
        // critical 15, and a laboratory's "<0.1".
        Json plot = b["土壤养分"][0];
        plot["村"] = "概况村";
        for (Json p : {Json(10.0), Json(30.0), Json("<0.1")}) {
            plot["磷"] = p;
            b["土壤养分"].push_back(plot);
        }
        bank(b);
    }

    int run(const std::string& args, std::string* out, std::string* err = nullptr) {
        std::string cmd = "cd " + quoted(root.string()) + " && HOME=" + quoted(root.string()) +
                          " " + quoted(SENDRILO_CLI) + " --data-dir data " + args +
                          " >out.txt 2>err.txt";
        int raw = std::system(cmd.c_str());
        *out = slurp(root / "out.txt");
        if (err) *err = slurp(root / "err.txt");
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
};

}  // namespace

TEST_F(CliOverview, JsonLinesCountTheSelectedPlotsInTheWindowsOrder) {
    std::string out, err;
    ASSERT_EQ(run("overview --where 村=概况村 --json", &out, &err), 0) << err;
    auto lines = json_lines(out);
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[0]["名称"], "碱解氮");
    EXPECT_EQ(lines[13]["名称"], "有效钴");
    EXPECT_EQ(lines[15]["名称"], "pH值");
    const Json& p = lines[1];
    EXPECT_EQ(p["键"], "磷");
    EXPECT_EQ(p["单位"], "mg/kg");
    EXPECT_EQ(p["临界值"], 15.0);
    EXPECT_EQ(p["总数"], 3);
    // "<0.1" is a detection limit under 15: a value, and low.
    EXPECT_EQ(p["缺失"], 0);
    EXPECT_EQ(p["低于临界"], 2);
    EXPECT_EQ(p["比例"], 2.0 / 3);
    EXPECT_EQ(p["最小"], 10.0);
    EXPECT_EQ(p["中位"], 20.0);
    EXPECT_EQ(p["最大"], 30.0);
    EXPECT_TRUE(lines[15]["临界值"].is_null());
    EXPECT_TRUE(lines[15]["比例"].is_null());

    // The table names the text it could not count; an unmatched village still prints the table.
    ASSERT_EQ(run("overview --where 村=概况村", &out), 0);
    EXPECT_NE(out.find("有效磷\tmg/kg\t3\t0\t3\t10.0\t20.0\t30.0\t15.0\t2\t66.7%"),
              std::string::npos)
        << out;
    ASSERT_EQ(run("overview --where 村=无此村 --json", &out, &err), 0);
    EXPECT_EQ(json_lines(out)[1]["总数"], 0);
    EXPECT_NE(err.find("没有符合条件的土壤记录"), std::string::npos);
    EXPECT_EQ(run("overview --where 组=一组", &out), 2);
}

TEST_F(CliOverview, WorkbookHoldsTheTableAndOneChartPerSoilValueAndTheShares) {
    std::string out, err;
    ASSERT_EQ(run("overview --out 概况.xlsx", &out, &err), 0) << err;
    int zerr = 0;
    zip_t* z = zip_open((root / "概况.xlsx").c_str(), ZIP_RDONLY, &zerr);
    ASSERT_NE(z, nullptr);
    int charts = 0;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        std::string name = zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
        charts += name.rfind("xl/charts/chart", 0) == 0;
    }
    zip_close(z);
    EXPECT_EQ(charts, 1 + 16);
    // Nothing is left behind beside the workbook.
    int files = 0;
    for (const auto& e : fs::directory_iterator(root)) files += e.is_regular_file();
    EXPECT_EQ(files, 3);  // the workbook, out.txt, err.txt
    // A folder that does not exist: an error, not a crash.
    EXPECT_EQ(run("overview --out 无此目录/概况.xlsx", &out, &err), 1);
    EXPECT_NE(err.find("文件夹不存在"), std::string::npos) << err;
    EXPECT_NE(err.find("未保存"), std::string::npos) << err;
}
