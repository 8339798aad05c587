// The table of plots at county scale: from opening to the first painted rows, a sort by each
// kind of column (a province, a plot name, a soil value both ways) and the filters, each until
// the table is painted again, beside the 0.3 s anchor. Wall time and the processor time of the
// GUI thread (the wall clock on a shared machine mostly measures the neighbours).
//   ui_plot_table_bench [plots...]     (default 20,000 and 100,000; add 1000000 for a province)

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "commands/dialogs.h"
#include "county_records.h"
#include "cpu_time.h"
#include "tests/test_doubles.h"
#include "ui/bank_sync.h"
#include "ui/plot_table_window.h"

using namespace sendrilo;

namespace {

struct Painted : QObject {
    bool painted = false;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted = true;
        return false;
    }
};

// Runs `step` and waits for the table's next paint.
void timed(const char* what, int plots, QWidget* viewport, const std::function<void()>& step) {
    Painted paint;
    viewport->installEventFilter(&paint);
    QElapsedTimer clock;
    clock.start();
    const double cpu = bench::cpu_seconds(RUSAGE_THREAD);
    step();
    viewport->update();
    while (!paint.painted) QApplication::processEvents();
    const double thread = (bench::cpu_seconds(RUSAGE_THREAD) - cpu) * 1000;
    viewport->removeEventFilter(&paint);
    std::printf("%8d plots  %-22s %6lld ms wall  %6.0f ms CPU  (anchor 300 ms)\n", plots, what,
                static_cast<long long>(clock.elapsed()), thread);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {20'000, 100'000};
    {
        // The toolkit's one-off start (icon theme, fonts) is not the table's.
        AppState state;
        ScriptedDialogs dialogs;
        BankSync sync(state);
        PlotTableWindow warm(state, dialogs, sync);
        warm.show();
        QApplication::processEvents();
    }
    for (int plots : sizes) {
        AppState state;
        Json bank = Json::object();
        bank["土壤养分"] = bench::county_records(plots, 1);
        state.bank.load(std::move(bank));
        ScriptedDialogs dialogs;
        BankSync sync(state);
        sync.set_delay(3'600'000);

        PlotTableWindow* window = nullptr;
        QWidget* shell = new QWidget;  // painted from the first show of the table
        timed("open", plots, shell, [&] {
            window = new PlotTableWindow(state, dialogs, sync, shell);
            window->setWindowFlags(Qt::Widget);
            shell->resize(1000, 600);
            window->resize(1000, 600);
            shell->show();
        });
        QTableView* view = window->table();
        QWidget* viewport = view->viewport();
        auto column = [&](const char* title) {
            for (int c = 0; c < view->model()->columnCount(); ++c)
                if (view->model()->headerData(c, Qt::Horizontal).toString() == QString::fromUtf8(title))
                    return c;
            return 0;
        };
        timed("sort by 省", plots, viewport, [&] { view->sortByColumn(column("省"), Qt::AscendingOrder); });
        timed("sort by 村", plots, viewport, [&] { view->sortByColumn(column("村"), Qt::AscendingOrder); });
        timed("sort by 地块", plots, viewport, [&] { view->sortByColumn(column("地块"), Qt::AscendingOrder); });
        timed("sort by 有效磷", plots, viewport, [&] { view->sortByColumn(column("有效磷"), Qt::AscendingOrder); });
        timed("sort by 有效磷 again", plots, viewport, [&] { view->sortByColumn(column("有效磷"), Qt::DescendingOrder); });
        timed("search 村1", plots, viewport, [&] { window->search()->setText(QStringLiteral("村1")); });
        timed("search cleared", plots, viewport, [&] { window->search()->clear(); });
        timed("pick a 省", plots, viewport, [&] {
            window->level(0)->setCurrentIndex(1);
            emit window->level(0)->activated(1);
        });
        timed("pick a 村 alone", plots, viewport, [&] {
            window->level(0)->setCurrentIndex(0);
            emit window->level(0)->activated(0);
            window->level(4)->setCurrentIndex(2);
            emit window->level(4)->activated(2);
        });
        delete shell;
    }
    return 0;
}
