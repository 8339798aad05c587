// The cheapest choice of fertilisers on the seed catalogue with every fertiliser priced: the time
// per plot for each kind and form, beside the plain formula. Prints the figures; the batch with
// and without --cheapest is timed by bench/cli-bench.sh (target: within twice the plain batch).
//   ./build/bench/cheapest_formula_bench [plots]

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <vector>

#include "bench/county_records.h"
#include "core/formula/base_formulas.h"
#include "core/formula/cheapest_formula.h"
#include "core/formula/fertilizer_price.h"

using namespace sendrilo;

namespace {

// Processor time of this (single-threaded) program to the microsecond: the machine is shared,
// and a plain formula takes less than getrusage's tick.
double thread_seconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

}  // namespace

int main(int argc, char** argv) {
    const int plots = argc > 1 ? std::atoi(argv[1]) : 200;
    std::ifstream in(std::string(SENDRILO_SOURCE_DIR) + "/assets/data_bank_施肥(begin).txt",
                     std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    Json seed = *json_parse(ss.str());
    // Every fertiliser priced, differently for each.
    int k = 0;
    for (auto& [type, catalogue] : seed["肥料养分"].items())
        for (auto& [name, entry] : catalogue.items()) entry[kPriceKey] = 1.0 + (k++ * 37 % 61) / 10.0;
    Json records = bench::county_records(plots, 1);
    for (std::size_t i = 0; i < records.size(); ++i) records[i]["pH"] = 4.5 + (i % 9) * 0.5;
    seed["土壤养分"] = records;
    const DataBank bank(seed);

    for (FormulaKind kind : {FormulaKind::精准, FormulaKind::快捷})
        for (const char* form : {"固态肥", "液态肥"}) {
            std::vector<SoilRecord> plots_read;
            std::vector<FormulaRequest> requests;
            for (int i = 0; i < plots; ++i) {
                plots_read.push_back(soil_record(records[static_cast<std::size_t>(i)]));
                FormulaRequest r;
                r.kind = kind;
                r.目标产量 = 450;
                r.肥料形态 = form;
                r.养分含量 = content_type_of(form);
                r.choice = 默认肥料(bank.content(), "花生", r.养分含量,
                                    choice_soil(bank.content(), "花生", plots_read.back()));
                requests.push_back(std::move(r));
            }
            // Each kind of run timed over all plots in a block of its own.
            double t0 = thread_seconds();
            for (int i = 0; i < plots; ++i) {
                const auto k = static_cast<std::size_t>(i);
                FormulaPlan plan =
                    计算施肥配方(formula_inputs(plots_read[k], requests[k], bank.content()),
                                 *bank.catalogue(requests[k].养分含量));
                if (plan.rows.empty() && !plan.stop) std::abort();
            }
            const double plain = thread_seconds() - t0;
            double worst = 0;
            std::size_t runs = 0, changed = 0;
            // The catalogue read once, as a batch reads it.
            CheapestCache cache;
            t0 = thread_seconds();
            for (int i = 0; i < plots; ++i) {
                const auto k = static_cast<std::size_t>(i);
                const auto w0 = std::chrono::steady_clock::now();
                CheapestFormula c =
                    最低成本配方(plots_read[k], requests[k], bank.content(), {}, &cache);
                worst = std::max(worst, std::chrono::duration<double>(
                                            std::chrono::steady_clock::now() - w0)
                                            .count());
                runs += c.runs;
                changed += c.changed;
            }
            const double cheapest = thread_seconds() - t0;
            std::printf("%s %s, %d plots: formula %.3f ms/plot; cheapest %.3f ms/plot (worst "
                        "%.3f ms wall, target under 20 ms), %.0f formula steps/plot, %zu changed; "
                        "formula and search take %.1f times the formula alone\n",
                        kind == FormulaKind::精准 ? "精准" : "快捷", form, plots,
                        plain * 1000 / plots, cheapest * 1000 / plots, worst * 1000,
                        static_cast<double>(runs) / plots, changed,
                        plain > 0 ? (plain + cheapest) / plain : 0.0);
        }
}
