// The table of plots at county scale: from opening to the first painted rows, at 20,000 and
// 100,000 plots (anchor: 1 s), and a sort by a soil value.
//   ui_plot_table_bench [plots...]

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHeaderView>
#include <QTableView>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "commands/dialogs.h"
#include "county_records.h"
#include "tests/test_doubles.h"
#include "ui/bank_sync.h"
#include "ui/plot_table_window.h"

using namespace sendrilo;

namespace {

struct FirstPaint : QObject {
    bool painted = false;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted = true;
        return false;
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {20'000, 100'000};
    for (int plots : sizes) {
        AppState state;
        Json bank = Json::object();
        bank["土壤养分"] = bench::county_records(plots, 1);
        state.bank.load(std::move(bank));
        ScriptedDialogs dialogs;
        BankSync sync(state);
        sync.set_delay(3'600'000);

        QElapsedTimer clock;
        clock.start();
        PlotTableWindow window(state, dialogs, sync);
        FirstPaint paint;
        window.table()->viewport()->installEventFilter(&paint);
        window.resize(1000, 600);
        window.show();
        while (!paint.painted) app.processEvents();
        const double open = static_cast<double>(clock.elapsed());

        clock.restart();
        window.table()->sortByColumn(8, Qt::AscendingOrder);
        app.processEvents();
        const double sort = static_cast<double>(clock.elapsed());
        std::printf("table of %d plots: first paint %.0f ms (anchor 1000 ms), sort by 有效磷 %.0f ms\n",
                    plots, open, sort);
    }
    return 0;
}
