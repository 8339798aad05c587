// The batch's documents at county scale: `formula --all --out --summary` for 2,000 plots (pass
// 20000 for a county), and beside it, in the same run, the floor for writing those bytes
// durably: `cp -r` of the documents and the summary it wrote followed by `sync -f` on their
// folder. Prints the medians of three runs and their ratio, and the processors it ran on (the
// documents are made on worker threads: run it under `taskset -c 0,1` for two cores). A few
// generated plots lack a value: they are counted as 0, so that every plot gets its document.
//   ./build/bench/batch_documents_bench [path/to/sendrilo-cli] [plots] [work folder]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/county_records.h"
#include "bench/cpu_time.h"
#include "core/databank/file_write.h"
#include "core/model/cores.h"
#include "core/model/json_file.h"

using namespace sendrilo;
namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 3;

std::string quoted(const fs::path& p) {
    std::string out = "'";
    for (char c : p.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Wall time of a shell command, after flushing what earlier runs left dirty.
double timed(const std::string& command) {
    if (std::system("sync") != 0) std::fprintf(stderr, "sync failed\n");
    const auto t0 = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (status != 0) std::fprintf(stderr, "failed (%d): %s\n", status, command.c_str());
    return s;
}

using bench::median;

// Processor time of the finished children.
double children_cpu() {
    return bench::cpu_seconds(RUSAGE_CHILDREN);
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path cli = argc > 1 ? fs::path(argv[1]) : fs::path(SENDRILO_BINARY_DIR) / "app" /
                                                             "sendrilo-cli";
    const int plots = argc > 2 ? std::atoi(argv[2]) : 2000;
    const fs::path work = (argc > 3 ? fs::path(argv[3]) : fs::temp_directory_path()) /
                          ("sendrilo-batch-bench-" + std::to_string(::getpid()));
    fs::create_directories(work / "data");
    auto bank = json_parse_file(fs::path(SENDRILO_SOURCE_DIR) / "assets" / "data_bank_施肥(begin).txt");
    if (!bank) {
        std::fprintf(stderr, "the seed data bank cannot be read\n");
        return 1;
    }
    (*bank)["土壤养分"] = bench::county_records(plots, 1);
    if (!write_file_atomic(work / "data" / "data_bank_施肥.txt", json_dump(*bank))) return 1;

    std::vector<double> batch, anchor;
    double cpu = 0;
    std::size_t files = 0;
    for (int run = 0; run < kRuns; ++run) {
        const fs::path out = work / ("docs-" + std::to_string(run));
        const fs::path copy = work / ("copy-" + std::to_string(run));
        const double cpu0 = children_cpu();
        batch.push_back(timed("HOME=" + quoted(work) + " " + quoted(cli) + " --data-dir " +
                              quoted(work / "data") + " formula --all --allow-missing --out " +
                              quoted(out) + " --summary " + quoted(out / "配方汇总.xlsx") +
                              " >/dev/null"));
        cpu += children_cpu() - cpu0;
        anchor.push_back(timed("cp -r " + quoted(out) + " " + quoted(copy) + " && sync -f " +
                               quoted(copy)));
        files = static_cast<std::size_t>(
            std::distance(fs::directory_iterator(out), fs::directory_iterator()));
        fs::remove_all(out);
        fs::remove_all(copy);
    }
    fs::remove_all(work);

    const double b = median(batch), a = median(anchor);
    std::printf("formula --all --out --summary, %d plots (%zu files, %u processors)   %7.2f s wall,"
                " %.2f s processor\n",
                plots, files, usable_cores(), b, cpu / kRuns);
    std::printf("cp -r of those files + sync -f              %7.2f s wall\n", a);
    std::printf("ratio                                       %7.1f x   (target: under 3 x on two"
                " processors)\n",
                b / a);
    return 0;
}
