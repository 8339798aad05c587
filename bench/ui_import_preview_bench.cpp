// The import preview at county scale: a 20,000-row workbook read once into a plan, the preview
// dialog built over that plan and shown, and the records taken from the same plan (the import
// stores what the preview read, with no second read of the file). Prints milliseconds beside the
// one-second anchor; run with QT_QPA_PLATFORM=offscreen.

#include <unistd.h>

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/county_records.h"
#include "commands/soil_table_import.h"
#include "core/databank/app_state.h"
#include "ui/import_preview.h"

using namespace sendrilo;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRows = 20000;

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const fs::path dir = fs::temp_directory_path() / ("import_preview_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path workbook = dir / "县土壤化验.xlsx";
    AppState state;
    state.bank.load(Json{{"土壤养分", bench::county_records(kRows, 1)}});
    if (!write_soil_workbook(耕地参数表(state), workbook)) {
        std::printf("could not write the input workbook\n");
        return 1;
    }
    AppState empty;
    empty.bank.load(Json{{"土壤养分", Json::array()}});

    auto t0 = Clock::now();
    ImportPlan plan = plan_import(workbook);
    const double read_ms = ms_since(t0);

    t0 = Clock::now();
    auto* dialog = new ImportPreviewDialog(plan, empty);
    dialog->resize(900, 560);
    dialog->show();
    QApplication::processEvents();
    const double shown_ms = ms_since(t0);

    t0 = Clock::now();
    const std::size_t planned = plan_records(plan).records.size();
    const double records_ms = ms_since(t0);
    delete dialog;

    std::printf("preview of a %d-row workbook: read once %.0f ms + dialog shown %.0f ms = %.0f ms "
                "(anchor: under 1000 ms)\n",
                kRows, read_ms, shown_ms, read_ms + shown_ms);
    std::printf("records from the same plan, no second read: %zu in %.0f ms\n", planned,
                records_ms);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
