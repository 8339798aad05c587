// The automatic save at county and province scale: the longest pause of the event loop while a
// change is written (anchor 30 ms, so that typing never waits on a save) and the peak memory
// while it is written beside the data bank's size (anchor 1.5 times). The change itself is made
// before the clock starts: what it costs is the edit's, not the save's.
//   ui_autosave_bench [plots...]     (default 20,000 and 100,000; add 1000000 for a province)

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <malloc.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/databank/startup.h"
#include "county_records.h"
#include "ui/bank_sync.h"

using namespace sendrilo;

namespace {

// The process's resident memory now and its peak since the last reset, in MB.
double status_mb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::strlen(field)) / 1024.0;
    return 0;
}

void reset_peak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                      : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {20'000, 100'000};
    for (int plots : sizes) {
        std::string folder = (std::filesystem::temp_directory_path() / "sendrilo-bench-XXXXXX").string();
        if (!::mkdtemp(folder.data())) return 1;
        AppState state;
        state.back_path = folder;
        state.bank_path = std::filesystem::path(folder) / "data_bank_施肥.txt";
        {
            Json bank = Json::object();
            bank["土壤养分"] = bench::county_records(plots, 1);
            state.bank.load(std::move(bank));
        }
        ::malloc_trim(0);  // the made-up records' JSON is gone: the bank alone stays
        BankSync sync(state);
        sync.set_delay(0);

        // A tick every millisecond: the longest gap between two is the longest pause.
        QElapsedTimer clock;
        qint64 last = 0, longest = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });

        double worst = 0, total = 0, bank_mb = 0, rss_before = 0, peak = 0;
        const int rounds = 4;
        for (int round = 0; round <= rounds; ++round) {  // round 0 warms up, untimed
            // A value typed into a field: one step from focus-in to focus-out.
            state.bank.begin_step("修改");
            state.bank.set_record_value(static_cast<std::size_t>(round), "磷", Json(1.5 + round));
            state.bank.end_step();
            if (round == 1) {
                rss_before = status_mb("VmRSS:");
                reset_peak();
            }
            clock.restart();
            last = 0;
            longest = 0;
            tick.start();
            while (sync.unsaved() || clock.elapsed() < 50) app.processEvents(QEventLoop::AllEvents, 5);
            tick.stop();
            if (round == 0) continue;
            worst = std::max(worst, static_cast<double>(longest));
            total += static_cast<double>(clock.elapsed());
        }
        peak = status_mb("VmHWM:");
        bank_mb = static_cast<double>(std::filesystem::file_size(state.bank_path)) / 1e6 * 1e6 /
                  (1024 * 1024);
        std::printf("automatic save of %7d plots: longest event-loop pause %4.0f ms (anchor 30 ms), "
                    "change to saved %5.0f ms on average\n",
                    plots, worst, total / rounds);
        std::printf("   resident memory %.0f MB before the saves, peak %.0f MB while saving: +%.0f MB "
                    "beside a data bank of %.0f MB (peak %.2f x the bank, anchor 1.5)\n",
                    rss_before, peak, peak - rss_before, bank_mb, peak / bank_mb);
        std::fflush(stdout);
        std::filesystem::remove_all(folder);
    }
    return 0;
}
