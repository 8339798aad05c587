// The work window at county scale: opening it on 20,000 records, a location pick and a key
// release, each through the real window. Prints milliseconds; run with QT_QPA_PLATFORM=offscreen.

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "core/presenters/location_filter.h"
#include "core/presenters/record_entry.h"
#include "tests/test_doubles.h"
#include "ui/work_window.h"

using namespace sendrilo;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

Json county_bank(int n) {
    Json bank = Json::object();
    std::ifstream in(std::string(SENDRILO_SOURCE_DIR) + "/tests/data/engine_data_bank.json");
    std::stringstream ss;
    ss << in.rdbuf();
    if (auto parsed = json_parse(ss.str())) bank = *parsed;
    Json records = Json::array();
    for (int i = 0; i < n; ++i) {
        Json r = Json::object();
        for (const auto& key : soil_record_keys()) r[key] = "";
        r["省"] = i % 3 == 0 ? "河南省" : "山东省";
        r["市"] = "市" + std::to_string(i % 17);
        r["县"] = "县" + std::to_string(i % 101);
        r["乡"] = "乡" + std::to_string(i % 503);
        r["村"] = "村" + std::to_string(i % 2003);
        r["屯"] = "屯" + std::to_string(i % 7);
        r["地块"] = std::to_string(i);
        r["氮"] = 40.0 + i % 50;
        r["磷"] = 10.0 + i % 20;
        r["pH"] = 6.5;
        records.push_back(std::move(r));
    }
    bank["土壤养分"] = std::move(records);
    return bank;
}

// A pick as the keyboard makes it: the list open at the entry, then Return.
void open_list_at(QComboBox* box, int row) {
    box->setFocus();
    box->showPopup();
    box->view()->setCurrentIndex(box->model()->index(row, box->modelColumn()));
    QApplication::processEvents();
}

void take_entry(QComboBox* box) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(box->view(), &key);
    QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int n = 20000;
    AppState state;
    state.bank.load(county_bank(n));
    state.current_record_index = n / 2;
    ScriptedDialogs dialogs;
    CapturingDocumentSink documents;

    auto t = Clock::now();
    WorkWindowWidget win(state, dialogs, documents);
    win.resize(1000, 600);
    win.show();
    QApplication::processEvents();
    std::printf("open work window (%d records): %.1f ms\n", n, ms_since(t));

    auto* province = qobject_cast<QComboBox*>(win.widget("省"));
    for (const char* pick : {"河南省", "山东省"}) {
        open_list_at(province, province->findText(QString::fromUtf8(pick)));
        t = Clock::now();
        take_entry(province);
        std::printf("province pick %s: %.1f ms\n", pick, ms_since(t));
    }
    auto* village = qobject_cast<QComboBox*>(win.widget("村"));
    open_list_at(village, village->count() - 1);
    t = Clock::now();
    take_entry(village);
    std::printf("village pick (%d entries): %.1f ms\n", static_cast<int>(village->count()),
                ms_since(t));

    const int keys = 200;
    field_in(win.context(), "有效氮");
    t = Clock::now();
    for (int i = 0; i < keys; ++i) {
        win.set_text("有效氮", std::to_string(i));
        field_out(win.context(), "有效氮");
    }
    std::printf("key release in a soil field: %.3f ms each\n", ms_since(t) / keys);
    field_in(win.context(), "村");
    t = Clock::now();
    for (int i = 0; i < keys; ++i) {
        win.set_text("村", "村" + std::to_string(i));
        field_out(win.context(), "村");
    }
    std::printf("key release in a location field: %.3f ms each\n", ms_since(t) / keys);
    return 0;
}
