// The command-line program on data banks of 20,000 and 100,000 plots (and 1,000,000 when
// asked): load, backup, import and export, each as wall time, processor time and peak memory of
// the process, beside the anchors (load under 0.6 s of processor time at 100,000 and 0.15 s at
// 20,000; peak memory under 3 times the data bank file; the export within 5 times copying the
// bank and the workbook and syncing, its peak within 1.5 times the bank) and the ratio between
// the sizes (linear work gives their ratio).
//   ./build/bench/bank_scale_bench [path/to/sendrilo-cli] [work folder] [plots...]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/county_records.h"
#include "bench/cpu_time.h"
#include "core/databank/file_write.h"
#include "core/model/nutrient_text.h"

using namespace sendrilo;
namespace fs = std::filesystem;

namespace {

struct Run {
    double wall = 0, cpu = 0, peak_mb = 0;
};

// Runs the program with `args`, its output thrown away; the child's own rusage.
Run run(const std::vector<std::string>& args) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (!freopen("/dev/null", "w", stdout)) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage u{};
    wait4(pid, &status, 0, &u);
    Run r;
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.cpu = static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
            static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    r.peak_mb = static_cast<double>(u.ru_maxrss) / 1024.0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "  (exit status %d)\n", WEXITSTATUS(status));
    return r;
}

// Medians of three runs; the largest peak.
Run measure(const std::vector<std::string>& args) {
    std::vector<double> wall, cpu;
    double peak = 0;
    for (int i = 0; i < 3; ++i) {
        Run r = run(args);
        wall.push_back(r.wall);
        cpu.push_back(r.cpu);
        peak = std::max(peak, r.peak_mb);
    }
    return {bench::median(wall), bench::median(cpu), peak};
}

// Made in a child process: a child's peak memory counts what its parent held when it forked,
// so this process stays small.
template <class Make>
void in_child(Make make) {
    const pid_t pid = fork();
    if (pid == 0) {
        make();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
}

// A data folder: the seed's sections with `plots` county records.
double make_folder(const fs::path& folder, int plots) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    in_child([&] {
        Json bank = *json_parse_file(fs::path(SENDRILO_SOURCE_DIR) / "assets" /
                                     "data_bank_施肥(begin).txt");
        bank["土壤养分"] = bench::county_records(plots, 1);
        write_file_atomic(folder / "data_bank_施肥.txt", json_dump(bank));
    });
    return static_cast<double>(fs::file_size(folder / "data_bank_施肥.txt")) / 1e6;
}

// 1,000 new plots as a CSV table with the export's columns.
void write_import(const fs::path& file) {
    std::ofstream out(file, std::ios::binary);
    const auto& columns = export_columns();
    for (std::size_t c = 0; c < columns.size(); ++c) out << (c ? "," : "") << columns[c];
    out << "\n";
    for (const auto& record : bench::county_records(20000, 2)) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            out << (c ? "," : "");
            auto it = record.find(columns[c]);
            if (it != record.end()) out << value_text(*it);
        }
        out << "\n";
    }
}

fs::path make_import(const fs::path& folder) {
    const fs::path file = folder / "新地块.csv";
    in_child([&] { write_import(file); });
    return file;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string cli = argc > 1 ? argv[1] : SENDRILO_BINARY_DIR "/app/sendrilo-cli";
    const fs::path work = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "sendrilo-scale";
    struct Row {
        const char* name;
        std::vector<Run> at;
    };
    std::vector<Row> rows{{"load (records --where, none match)", {}},
                          {"backup", {}},
                          {"import 20,000 plots (csv)", {}},
                          {"export", {}}};
    std::vector<int> sizes;
    for (int a = 3; a < argc; ++a) sizes.push_back(std::atoi(argv[a]));
    if (sizes.empty()) sizes = {20000, 100000};
    for (auto& row : rows) row.at.resize(sizes.size());
    std::vector<double> bank_mb(sizes.size(), 0.0), floor(sizes.size(), 0.0);
    fs::create_directories(work);
    const fs::path table = make_import(work);
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        const fs::path folder = work / std::to_string(sizes[s]);
        bank_mb[s] = make_folder(folder, sizes[s]);
        std::printf("%d plots: data bank %.1f MB\n", sizes[s], bank_mb[s]);
        std::fflush(stdout);
        const std::vector<std::string> base{cli, "--data-dir", folder.string()};
        auto with = [&base](std::vector<std::string> more) {
            std::vector<std::string> args = base;
            args.insert(args.end(), more.begin(), more.end());
            return args;
        };
        rows[0].at[s] = measure(with({"records", "--where", "村=没有这个村"}));
        rows[1].at[s] = measure(with({"backup"}));
        rows[2].at[s] = measure(with({"import", table.string()}));
        const fs::path workbook = work / "export" / kExportFileName;
        rows[3].at[s] = measure(with({"export", workbook.parent_path().string()}));
        // The export's floor: the bank and the workbook copied and made durable.
        const fs::path copies = work / "copies";
        fs::create_directories(copies);
        floor[s] = measure({"/bin/sh", "-c",
                            "cp \"" + (folder / "data_bank_施肥.txt").string() + "\" \"" +
                                (copies / "bank").string() + "\" && cp \"" + workbook.string() +
                                "\" \"" + (copies / "workbook").string() + "\" && sync -f \"" +
                                (copies / "workbook").string() + "\""})
                       .wall;
        fs::remove_all(copies);
        for (const auto& row : rows) {
            const Run& r = row.at[s];
            std::printf("  %-36s %7.2f s wall %6.2f s cpu %7.1f MB peak (%.2f x the bank)\n",
                        row.name, r.wall, r.cpu, r.peak_mb, r.peak_mb / bank_mb[s]);
        }
        const Run& e = rows[3].at[s];
        std::printf("  export: %.1f x (cp of the bank + cp of the workbook + sync: %.2f s;"
                    " anchor 5 x), peak %.2f x the bank (anchor 1.5 x)\n",
                    e.wall / floor[s], floor[s], e.peak_mb / bank_mb[s]);
        std::fflush(stdout);
        fs::remove_all(folder);
    }
    std::printf("anchors: load cpu under 0.15 s at 20,000 and 0.6 s at 100,000;"
                " peak under 3 x the bank\n");
    for (std::size_t s = 1; s < sizes.size(); ++s)
        for (const auto& row : rows)
            std::printf("  %-36s cpu %d / %d = %.1f (plots %.1f)\n", row.name, sizes[s],
                        sizes[s - 1], row.at[s].cpu / row.at[s - 1].cpu,
                        static_cast<double>(sizes[s]) / sizes[s - 1]);
    fs::remove_all(work);
    return 0;
}
