// Soil table import and export at county scale: a 20,000-row workbook imported into a data bank
// that already holds 20,000 records, and 20,000 records exported. Prints times, file sizes and
// peak memory (each phase runs in its own process so its peak is its own).

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "bench/cpu_time.h"
#include "bench/county_records.h"
#include "commands/soil_table_import.h"

using namespace sendrilo;
namespace fs = std::filesystem;

namespace {

constexpr int kRecords = 20000;

long peak_kib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

using bench::cpu_seconds;

template <class F>
void in_child(F phase) {
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        phase();
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
}

}  // namespace

int main() {
    fs::path dir = fs::temp_directory_path() / ("soil_table_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path workbook = dir / "导入.xlsx";
    {
        AppState source;
        source.bank.load(Json{{"土壤养分", bench::county_records(kRecords, 2)}});
        if (!write_soil_workbook(耕地参数表(source), workbook)) {
            std::printf("could not write the input workbook\n");
            return 1;
        }
    }
    std::printf("input workbook: %d rows, %.1f KiB\n", kRecords,
                static_cast<double>(fs::file_size(workbook)) / 1024.0);

    in_child([&] {
        AppState state;
        state.bank.load(Json{{"土壤养分", bench::county_records(kRecords, 1)}});
        long before = peak_kib();
        double c0 = cpu_seconds();
        auto t0 = std::chrono::steady_clock::now();
        ImportCounts counts = import_soil_table(state, workbook);
        double t = seconds_since(t0);
        std::printf(
            "import into %d records: %.3f s (cpu %.3f s), %zu appended, %zu skipped; "
            "peak %.1f MiB (%.1f MiB before)\n",
            kRecords, t, cpu_seconds() - c0, counts.appended, counts.skipped, peak_kib() / 1024.0,
            before / 1024.0);
        t0 = std::chrono::steady_clock::now();
        ImportPlan plan = plan_import(workbook);
        double t_read = seconds_since(t0);
        t0 = std::chrono::steady_clock::now();
        Json records = plan_records(plan).records;
        double t_records = seconds_since(t0);
        t0 = std::chrono::steady_clock::now();
        counts = append_soil_records(state, records);
        std::printf(
            "same file again (all duplicates): read %.3f s, records %.3f s, duplicate "
            "test %.3f s, %zu skipped\n",
            t_read, t_records, seconds_since(t0), counts.skipped);
    });

    in_child([&] {
        AppState state;
        state.bank.load(Json{{"土壤养分", bench::county_records(kRecords, 1)}});
        long before = peak_kib();
        double c0 = cpu_seconds();
        auto t0 = std::chrono::steady_clock::now();
        auto table = 耕地参数表(state);
        double t_table = seconds_since(t0);
        SaveResult r = write_soil_workbook(table, dir / kExportFileName);
        double t = seconds_since(t0);
        std::printf(
            "export of %d records: %.3f s (cpu %.3f s; table %.3f s) (%s), %.1f KiB; "
            "peak %.1f MiB (%.1f MiB before)\n",
            kRecords, t, cpu_seconds() - c0, t_table, r ? "ok" : r.reason.c_str(),
            static_cast<double>(fs::file_size(dir / kExportFileName)) / 1024.0, peak_kib() / 1024.0,
            before / 1024.0);
    });

    in_child([&] {
        fs::path csv = dir / "导入.csv";
        {
            std::FILE* f = std::fopen(csv.c_str(), "w");
            std::fputs("省,市,县,乡,村,屯,地块,碱解氮,有效磷,速效钾,有机质,pH\n", f);
            for (int i = 0; i < kRecords; ++i)
                std::fprintf(f,
                             "山东省,临沂市,莒南县,大店镇,村%d,组%d,地块%d,%d.5,%d,%d,12.5,6.5\n",
                             i % 499, i % 7, i, i % 200, i % 50, i % 300);
            std::fclose(f);
        }
        AppState state;
        state.bank.load(Json{{"土壤养分", bench::county_records(kRecords, 1)}});
        double c0 = cpu_seconds();
        auto t0 = std::chrono::steady_clock::now();
        ImportCounts counts = import_soil_table(state, csv);
        std::printf("csv import of %d rows: %.3f s (cpu %.3f s), %zu appended\n", kRecords,
                    seconds_since(t0), cpu_seconds() - c0, counts.appended);
    });

    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
