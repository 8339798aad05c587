// The village summary at county scale: gathering 20,000 plots of twelve rows each and writing
// the workbook, the part --summary adds to a batch. Prints the figures.
//   ./build/bench/summary_bench [plots]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "core/formula/formula_summary.h"
#include "documents/summary_workbook.h"

using namespace sendrilo;

int main(int argc, char** argv) {
    const std::size_t plots = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20000;
    const BankContent bank = bank_content(Json::parse(
        R"j({"肥料养分": {"百分比(%)": {"尿素": {"单价": 2.6}, "硫酸钾": {"单价": 4.2}}}})j"));
    const char* types[] = {"有机肥", "氮肥", "磷肥", "钾肥", "钙肥", "镁肥",
                           "硫肥",   "硼肥", "钼肥", "铁肥", "锌肥", "锰肥"};
    const char* names[] = {"有机肥", "尿素", "钙镁磷肥", "硫酸钾",   "石膏",   "硫酸镁",
                           "硫磺",   "硼砂", "钼酸铵",   "硫酸亚铁", "硫酸锌", "硫酸锰"};
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    FormulaSummaryBuilder builder(bank);
    for (std::size_t i = 0; i < plots; ++i) {
        Json record = {{"省", "山东省"},
                       {"市", "市1"},
                       {"县", "县2"},
                       {"乡", "乡3"},
                       {"村", "村" + std::to_string(i % 499)},
                       {"屯", "1组"},
                       {"地块", std::to_string(i) + "号地"},
                       {"pH", 6.5},
                       {"有机质", 12.0}};
        std::vector<FormulaAmount> rows;
        for (std::size_t r = 0; r < 12; ++r)
            rows.push_back(
                {types[r], names[r], r == 0 ? 30000.0 : 10.0 + (i % 97) + r, false, r == 0});
        FormulaCost cost{500.0 + i % 13, (500.0 + i % 13) / 15, {"钙镁磷肥"}};
        if (i % 50 == 0)
            builder.add_stopped(i, record, 450.0, "施肥配方计算终止！：示例");
        else
            builder.add(i, record, 450.0, rows, cost);
    }
    const FormulaSummary summary = builder.finish();
    const auto t1 = Clock::now();
    const auto file = std::filesystem::temp_directory_path() / "sendrilo-summary-bench.xlsx";
    SaveResult written = write_summary_workbook(summary, file);
    const auto t2 = Clock::now();
    if (!written) {
        std::fprintf(stderr, "%s\n", written.reason.c_str());
        return 1;
    }
    auto s = [](auto a, auto b) { return std::chrono::duration<double>(b - a).count(); };
    std::printf(
        "plots %zu: gather %.3f s, workbook %.3f s, total %.3f s (target under 2 s), %ju bytes\n",
        plots, s(t0, t1), s(t1, t2), s(t0, t2),
        static_cast<std::uintmax_t>(std::filesystem::file_size(file)));
    std::filesystem::remove(file);
    return 0;
}
