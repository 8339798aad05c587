// The cheapest choice of fertilisers on the seed catalogue with every fertiliser priced: the time
// per plot for each kind and form, beside the plain formula. Prints the figures.
//   ./build/bench/cheapest_formula_bench [plots]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "bench/county_records.h"
#include "bench/cpu_time.h"
#include "core/base_formulas.h"
#include "core/cheapest_formula.h"
#include "core/fertilizer_price.h"

using namespace sendrilo;

namespace {

// Processor time of this thread: the machine is shared.
double thread_seconds() {
    return bench::cpu_seconds(RUSAGE_THREAD);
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
            double plain = 0, cheapest = 0, worst = 0;
            std::size_t runs = 0, changed = 0;
            for (int i = 0; i < plots; ++i) {
                const SoilRecord plot = soil_record(records[static_cast<std::size_t>(i)]);
                FormulaRequest r;
                r.kind = kind;
                r.目标产量 = 450;
                r.肥料形态 = form;
                r.养分含量 = content_type_of(form);
                r.choice = 默认肥料(bank, "花生", r.养分含量, plot.pH.reading().value_or(6.0));
                double t0 = thread_seconds();
                FormulaPlan plan = 计算施肥配方(formula_inputs(plot, r, bank),
                                                *bank.catalogue(r.养分含量));
                double t1 = thread_seconds();
                CheapestFormula c = 最低成本配方(plot, r, bank);
                double t2 = thread_seconds();
                plain += t1 - t0;
                cheapest += t2 - t1;
                worst = std::max(worst, t2 - t1);
                runs += c.runs;
                changed += c.changed;
            }
            std::printf("%s %s, %d plots: formula %.3f ms/plot; cheapest %.3f ms/plot (worst "
                        "%.3f ms, target under 20 ms), %.0f formulas/plot, %zu changed\n",
                        kind == FormulaKind::精准 ? "精准" : "快捷", form, plots,
                        plain * 1000 / plots, cheapest * 1000 / plots, worst * 1000,
                        static_cast<double>(runs) / plots, changed);
        }
}
