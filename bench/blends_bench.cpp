// The compound blends on a county: excess of k = 1 … 8 designed grades beside the single
// national grade 13-15-17, blend only and with a urea top-dressing, and the design's time on two
// threads. Targets (k = 4): at least 40 % less excess than 13-15-17 blend only, at least 60 %
// less with urea, designed in at most 10 s.
//
//   python3 bench/make-bench-data.py /tmp/sendrilo-bench --snapshots 0
//   ./build/bench/blends_bench /tmp/sendrilo-bench/data_bank_施肥.txt

#include <chrono>
#include <cstdio>
#include <numeric>

#include "bench/cpu_time.h"
#include "core/formula/blend_report.h"
#include "core/formula/blends.h"
#include "core/model/json_file.h"
#include "core/model/soil_record.h"

using namespace sendrilo;

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : "/tmp/sendrilo-bench/data_bank_施肥.txt";
    std::string error;
    auto doc = json_parse_file(path, &error);
    if (!doc) {
        std::fprintf(stderr, "%s: %s (make it with bench/make-bench-data.py)\n", path.c_str(),
                     error.c_str());
        return 1;
    }
    const BankContent bank = bank_content(std::move(*doc));
    const RecordTable* records = soil_records(bank);
    if (!records) return 1;
    std::vector<std::size_t> all(records->size());
    std::iota(all.begin(), all.end(), 0);
    // The work window's request for peanut: 450 kg per mu, the plot's own default fertilisers.
    const PlotRequest request = [&](SoilRecord& record) {
        FormulaRequest r;
        r.目标产量 = 450;
        r.choice = 默认肥料(bank, r.作物, r.养分含量, choice_soil(bank, r.作物, record));
        return r;
    };
    auto t0 = std::chrono::steady_clock::now();
    const BlendPlots plots = blend_plot_needs(bank, all, request);
    const double need_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%zu plots (%zu left out, %zu without area counted as 1 mu); needs in %.2f s\n",
                plots.plots.size(), plots.left_out.size(), plots.without_area, need_s);

    const TopDressing urea{"尿素", {46, 0, 0}};
    for (const bool top : {false, true}) {
        BlendDesign national;
        national.grades = {kNationalGrade};
        if (top) national.topdress = urea;
        const double base = assign_all(national, plots.plots).excess_fraction();
        std::printf("\n%s: 13-15-17 excess %.1f %%\n", top ? "with urea" : "blend only", 100 * base);
        std::printf("  k  excess %%  vs 13-15-17  wall s  cpu s  grades\n");
        for (int k = 1; k <= 8; ++k) {
            BlendSettings s;
            s.k = k;
            s.chloride_free = true;
            if (top) s.topdress = urea;
            const double c0 = bench::cpu_seconds();
            const auto w0 = std::chrono::steady_clock::now();
            const BlendResult r = design_blends(plots.plots, s, {}, 2);
            const double wall =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
            const double cpu = bench::cpu_seconds() - c0;
            std::string grades;
            for (const BlendGrade& g : r.design.grades) grades += " " + grade_text(g);
            const double less = base > 0 ? 100 * (1 - r.excess_fraction() / base) : 0;
            std::printf("  %d  %7.1f  %6.1f %% less  %6.2f  %5.2f %s%s\n", k,
                        100 * r.excess_fraction(), less, wall, cpu, grades.c_str(),
                        k == 4 ? (top ? "   (target: >= 60 % less, <= 10 s)"
                                      : "   (target: >= 40 % less, <= 10 s)")
                               : "");
        }
    }
}
