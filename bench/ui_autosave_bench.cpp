// The automatic save at county scale: the longest pause of the event loop while a change to a
// bank of 20,000 plots is written (anchor: 50 ms, so that typing never waits on a save).
//   ui_autosave_bench [plots]

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/databank/startup.h"
#include "county_records.h"
#include "ui/bank_sync.h"

#include <stdlib.h>

using namespace sendrilo;

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                      : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int plots = argc > 1 ? std::atoi(argv[1]) : 20'000;
    std::string folder = (std::filesystem::temp_directory_path() / "sendrilo-bench-XXXXXX").string();
    if (!::mkdtemp(folder.data())) return 1;

    AppState state;
    state.back_path = folder;
    state.data_path_施肥 = std::filesystem::path(folder) / "data_bank_施肥.txt";
    Json bank = Json::object();
    bank["土壤养分"] = bench::county_records(plots, 1);
    state.bank.load(std::move(bank));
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

    double worst = 0, total = 0;
    const int rounds = 5;
    for (int round = 0; round < rounds; ++round) {
        clock.restart();
        last = 0;
        longest = 0;
        tick.start();
        // A value typed into a field: one step from focus-in to focus-out.
        state.bank.begin_step("修改");
        state.bank.set_record_value(round, "磷", Json(1.5 + round));
        state.bank.end_step();
        while (sync.unsaved() || clock.elapsed() < 50) app.processEvents(QEventLoop::AllEvents, 5);
        tick.stop();
        worst = std::max(worst, static_cast<double>(longest));
        total += static_cast<double>(clock.elapsed());
    }
    std::printf("automatic save of %d plots: longest event-loop pause %.0f ms (anchor 50 ms), "
                "change to saved %.0f ms on average\n",
                plots, worst, total / rounds);
    std::filesystem::remove_all(folder);
    return 0;
}
