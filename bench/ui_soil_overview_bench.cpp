// The soil overview at county scale: the statistics over 20,000 plots, and opening the overview
// window on them until it has been painted. Prints milliseconds; run with
// QT_QPA_PLATFORM=offscreen. `--grab FILE.png` also saves the window as drawn, to look at.
//
//   ui_soil_overview_bench [DATA_BANK] [--grab FILE.png] [--size WxH]
// DATA_BANK defaults to a made-up bank of 20,000 plots (bench/make-bench-data.py writes a
// realistic one).

#include <sys/resource.h>
#include <QApplication>
#include <QPixmap>


#include <chrono>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <random>
#include <sstream>
#include <string>

#include "core/formula/soil_overview.h"
#include "core/model/location_match.h"
#include "core/presenters/critical_values.h"
#include "tests/test_doubles.h"
#include "ui/soil_overview_window.h"
#include "ui/theme.h"

using namespace sendrilo;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Processor time of this thread: on a machine shared with other work the wall clock says more
// about the neighbours than about the code.
double cpu_ms() {
    rusage use{};
    getrusage(RUSAGE_THREAD, &use);
    auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return ms(use.ru_utime) + ms(use.ru_stime);
}

Json read_bank(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    auto parsed = json_parse(ss.str());
    return parsed ? *parsed : Json::object();
}

Json county_bank(int n) {
    Json bank = read_bank(std::string(SENDRILO_SOURCE_DIR) + "/assets/data_bank_施肥(begin).txt");
    std::mt19937 rng(7);
    auto u = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng);
    };
    Json records = Json::array();
    for (int i = 0; i < n; ++i) {
        Json r = Json::object();
        r["省"] = "山东省";
        r["县"] = "县" + std::to_string(i % 11);
        r["村"] = "村" + std::to_string(i % 400);
        r["地块"] = std::to_string(i);
        const char* keys[] = {"氮", "磷", "钾", "钙", "镁", "硫", "硼",
                              "钼", "铁", "锌", "铜", "锰", "氯", "钴"};
        for (const char* k : keys) r[k] = u(0.02, 150);
        r["有机质"] = u(5, 30);
        r["pH"] = u(4.5, 9);
        if (i % 97 == 0) r["磷"] = "<0.1";
        records.push_back(std::move(r));
    }
    bank["土壤养分"] = std::move(records);
    return bank;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (!qEnvironmentVariableIsSet("NO_THEME")) Theme::combostyle().use();
    std::string bank_path, grab;
    int width = 1000, height = 600;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--grab" && i + 1 < argc)
            grab = argv[++i];
        else if (a == "--size" && i + 1 < argc)
            std::sscanf(argv[++i], "%dx%d", &width, &height);
        else
            bank_path = a;
    }
    AppState state;
    state.bank.load(bank_path.empty() ? county_bank(20000) : read_bank(bank_path));
    const RecordTable* records = soil_records(state);
    if (!records) {
        std::fprintf(stderr, "no soil records\n");
        return 1;
    }
    const std::vector<std::string> all(7);
    std::vector<std::size_t> positions = matching_records(*records, all);

    // Best of five: the statistics alone.
    double best = 1e9, best_cpu = 1e9;
    for (int run = 0; run < 5; ++run) {
        auto t = Clock::now();
        double c = cpu_ms();
        auto o = 土壤概况统计(*records, positions, crop_thresholds(state), state.current_crop);
        best = std::min(best, ms_since(t));
        best_cpu = std::min(best_cpu, cpu_ms() - c);
        if (o.empty()) return 1;
    }
    std::printf("statistics over %zu plots: %.1f ms (processor %.1f ms)\n", positions.size(), best,
                best_cpu);

    ScriptedDialogs dialogs;
    auto t = Clock::now();
    double c = cpu_ms();
    SoilOverviewWindow window(state, dialogs, all);
    window.resize(width, height);
    window.show();
    QPixmap drawn = window.grab();  // lays out and paints everything once
    std::printf("opening the overview window on %zu plots: %.1f ms (processor %.1f ms)\n",
                positions.size(), ms_since(t), cpu_ms() - c);
    if (!grab.empty()) {
        // The charts lay themselves out on later events: let them settle before the picture.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        window.grab().save(QString::fromStdString(grab));
    }
    return 0;
}
