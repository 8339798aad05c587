// The command-line program on data banks of 20,000 and 100,000 plots: load, backup, import and
// export, each as wall time, processor time and peak memory of the process, beside the anchors
// (load under 0.6 s of processor time at 100,000 and 0.15 s at 20,000; peak memory under 3 times
// the data bank file) and the ratio between the two sizes (linear work gives about 5).
//   ./build/bench/bank_scale_bench [path/to/sendrilo-cli] [work folder]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
        Run at[2];
    };
    std::vector<Row> rows{{"load (records --where, none match)", {}},
                          {"backup", {}},
                          {"import 20,000 plots (csv)", {}},
                          {"export", {}}};
    const int sizes[2] = {20000, 100000};
    double bank_mb[2] = {0, 0};
    fs::create_directories(work);
    const fs::path table = make_import(work);
    for (int s = 0; s < 2; ++s) {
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
        rows[3].at[s] = measure(with({"export", (work / "export").string()}));
        for (const auto& row : rows) {
            const Run& r = row.at[s];
            std::printf("  %-36s %7.2f s wall %6.2f s cpu %7.1f MB peak (%.2f x the bank)\n",
                        row.name, r.wall, r.cpu, r.peak_mb, r.peak_mb / bank_mb[s]);
        }
        std::fflush(stdout);
        fs::remove_all(folder);
    }
    std::printf("anchors: load cpu under 0.15 s at 20,000 (%.2f s) and 0.6 s at 100,000 (%.2f s);"
                " peak under 3 x the bank\n",
                rows[0].at[0].cpu, rows[0].at[1].cpu);
    for (const auto& row : rows)
        std::printf("  %-36s cpu 100,000 / 20,000 = %.1f (plots 5.0)\n", row.name,
                    row.at[1].cpu / row.at[0].cpu);
    fs::remove_all(work);
    return 0;
}
