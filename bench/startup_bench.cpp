// Start-up load, save with backup, and backup alone on a county-scale data folder, with the
// same work done by Python's json module printed beside them. See bench/README.md.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/cpu_time.h"
#include "commands/restore_commands.h"
#include "core/databank/startup.h"

using namespace sendrilo;
namespace fs = std::filesystem;

namespace {

double seconds_of(const std::function<void()>& fn) {
    auto t = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

using bench::median;

double peak_mb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void require(const SaveResult& r) {
    if (!r) {
        std::fprintf(stderr, "%s\n", r.reason.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::path("/tmp/sendrilo-bench");
    bool python_history = false;
    for (int i = 2; i < argc; ++i) python_history |= std::string(argv[i]) == "--python-history";
    if (!fs::exists(folder / "data_bank_施肥.txt")) {
        std::fprintf(stderr, "no data bank in %s: run bench/make-bench-data.py first\n",
                     folder.c_str());
        return 1;
    }
    StartupOptions options;
    options.home = folder / "home";
    options.working_folder = folder;
    options.data_dir = folder;
    const double bank_mb = static_cast<double>(fs::file_size(folder / "data_bank_施肥.txt")) / 1e6;
    const double history_gb =
        fs::exists(folder / "data_bank_施肥备份.txt")
            ? static_cast<double>(fs::file_size(folder / "data_bank_施肥备份.txt")) / 1e9
            : 0.0;
    std::printf("data bank %.1f MB, history %.2f GB, %zu snapshots\n", bank_mb, history_gb,
                history_timestamps(folder / "data_bank_施肥备份.txt").size());

    std::vector<double> load;
    AppState state;
    for (int i = 0; i < 5; ++i) {
        AppState fresh;
        load.push_back(seconds_of([&] { start_up(fresh, options); }));
        if (i == 4) state = std::move(fresh);
    }
    std::printf("start-up load                 %9.1f ms (median of 5)\n", median(load) * 1000);
    std::printf("  %zu soil records\n", state.bank.records()->size());

    // A change first: a save without one writes nothing.
    state.bank.set_record_value(0, "氮", 99.0);
    double once = seconds_of([&] { require(save_bank(state)); });
    std::printf("first save with backup        %9.1f ms (an older history is rewritten once)\n",
                once * 1000);

    std::vector<double> save, backup;
    for (int i = 0; i < 7; ++i) {
        state.bank.set_record_value(0, "氮", 100.0 + i);
        save.push_back(seconds_of([&] { require(save_bank(state)); }));
    }
    for (int i = 0; i < 7; ++i) backup.push_back(seconds_of([&] { require(add_backup(state)); }));
    std::printf("save with backup              %9.1f ms (median of 7)\n", median(save) * 1000);
    std::printf("backup alone                  %9.1f ms (median of 7)\n", median(backup) * 1000);
    std::printf("snapshots kept                %9zu\n", backup_timestamps(state).size());
    // The restore window's list: the slot headers only, what the window waits for; then what
    // its worker thread reads for the snapshots an older history left without counts.
    std::vector<double> headers, listing;
    std::size_t uncounted = 0;
    for (int i = 0; i < 3; ++i)
        headers.push_back(seconds_of([&] {
            uncounted = 0;
            for (const auto& c : restore_choices_from_headers(state)) uncounted += c.counted ? 0 : 1;
        }));
    for (int i = 0; i < 3; ++i) listing.push_back(seconds_of([&] { (void)restore_choices(state); }));
    std::printf("restore list from headers     %9.1f ms (median of 3; anchor 100 ms)\n",
                median(headers) * 1000);
    std::printf("  counts read for %zu older snapshots %9.1f ms (on a worker, window open)\n", uncounted,
                median(listing) * 1000);
    double peak = peak_mb();
    std::printf("peak memory                   %9.1f MB (%.1f x the data bank)\n", peak,
                peak / bank_mb);
    std::fflush(stdout);

    std::string cmd = "python3 '" SENDRILO_SOURCE_DIR "/bench/python_json.py' '" + folder.string() +
                      "'" + (python_history ? " --history" : "");
    return std::system(cmd.c_str()) == 0 ? 0 : 1;
}
