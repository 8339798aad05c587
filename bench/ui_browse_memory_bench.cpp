// Memory while browsing: the work window shown on 20,000 county plots, "后一个" pressed 3,000
// times, the resident memory before and after and the growth per record shown (anchor: flat,
// a few bytes per record at most once the toolkit's caches are warm).
//   QT_QPA_PLATFORM=offscreen ui_browse_memory_bench [moves] [DATA_BANK]
// (DATA_BANK: a data folder's data_bank_施肥.txt, as bench/make-bench-data.py writes it, with
// the seed's critical values, so that values turn red and back as the records change.)

#include <QApplication>
#include <QPushButton>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "county_records.h"
#include "tests/test_doubles.h"
#include "ui/work_window.h"

using namespace sendrilo;

namespace {

double rss_mb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int moves = argc > 1 ? std::atoi(argv[1]) : 3000;
    AppState state;
    if (argc > 2) {
        auto content = read_bank_file(argv[2]);
        if (!content) return 1;
        state.bank.load(std::move(*content));
    } else {
        Json bank = Json::object();
        bank["土壤养分"] = bench::county_records(20'000, 1);
        state.bank.load(std::move(bank));
    }
    ScriptedDialogs dialogs;
    CapturingDocumentSink documents;
    WorkWindowWidget win(state, dialogs, documents);
    win.resize(1000, 600);
    win.show();
    QApplication::processEvents();
    QPushButton* next = win.button(QStringLiteral("后一个"));
    if (!next) return 1;
    auto step = [&](int n) {
        for (int i = 0; i < n; ++i) {
            next->click();
            QApplication::processEvents();
        }
    };
    step(200);  // the caches warm
    ::malloc_trim(0);
    const double before = rss_mb();
    step(moves);
    ::malloc_trim(0);
    const double after = rss_mb();
    std::printf("browsing %d records: resident %.1f MB before, %.1f MB after: %+.1f KB per record "
                "shown (anchor: flat)\n",
                moves, before, after, (after - before) * 1024.0 / moves);
    return 0;
}
