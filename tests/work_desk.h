#pragma once
// A work window over a loaded data bank, shown at 1000×600 with its automatic save held back
// and its history in a temporary folder: where the tests of the windows opened from it start.

#include <QMenuBar>
#include <QTest>

#include <memory>

#include "core/databank/app_state.h"
#include "temp_folder.h"
#include "tests/test_doubles.h"
#include "ui/bank_sync.h"
#include "ui/plot_table_window.h"
#include "ui/work_window.h"
#include "ui_input.h"

namespace sendrilo::testing {

struct WorkDesk {
    TempFolder temp;
    AppState state;
    ScriptedDialogs dialogs;
    CapturingDocumentSink documents;
    BankSync sync{state};
    std::unique_ptr<WorkWindowWidget> work;

    explicit WorkDesk(Json contents) {
        state.back_path = temp.path();
        state.bank.load(std::move(contents));
        sync.set_delay(3'600'000);
        work = std::make_unique<WorkWindowWidget>(state, dialogs, documents);
        work->attach(sync);
        work->resize(1000, 600);
        work->show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(work.get()));
    }
    // "编辑" → "地块一览", with the mouse.
    PlotTableWindow* open_plot_table() {
        click_last_command(work->menu_bar(), "编辑");
        PlotTableWindow* table = work->plot_table();
        EXPECT_TRUE(table && QTest::qWaitForWindowActive(table));
        return table;
    }
};

}  // namespace sendrilo::testing
