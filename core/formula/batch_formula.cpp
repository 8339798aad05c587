/*
 * Runs the fertiliser formula over many soil records and gathers one outcome per plot. Each record
 * goes through run_plot, which builds the request with the caller's function, then the inputs, the
 * plan and the saved blend, and turns an exception into a message. 批量配方 makes a document from that
 * run, or a reason why there is none, hands it to the output callback and adds it to the summary
 * that batch_summary_text puts into words. plot_requests builds a request function that can keep
 * default fertilisers between calls.
 */
#include "core/formula/batch_formula.h"

#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <utility>

#include "core/formula/advice.h"
#include "core/formula/household_cards.h"
#include "core/formula/base_formulas.h"
#include "core/formula/blends.h"
#include "core/model/number_text.h"
#include "core/model/nutrient_text.h"

namespace sendrilo {

namespace {


// One plot's run: its inputs and plan, or the message that stops it.
struct PlotRun {
    // Empty when the run threw; the callers test this before they look at the plan.
    std::optional<FormulaInputs> inputs;
    FormulaPlan plan;
    std::string title, text;  // why no document, when there is none
    std::string 地点;         // the plot's location texts joined, as its request left them
    std::optional<PlotBlend> blend;  // the compound blend saved for its county
};

PlotRun run_plot(const BankContent& bank, const Json& stored, const PlotRequest& request_for) {
    PlotRun run;
    try {
        SoilRecord record = soil_record(stored);
        run.地点 = record.joined_location();
        const FormulaRequest request = request_for(record);
        // Joined a second time because the request function may have changed the record; the first
        // joining keeps the location for the message when that function throws.
        run.地点 = record.joined_location();
        run.inputs = formula_inputs(record, request, bank);
        std::optional<PlanStart> start;
        run.plan = 计算施肥配方(*run.inputs,
                                catalogue_or_empty(bank, content_type_of(request.肥料形态)), start);
        // The run just made holds the plot's need for the blend: the formula is not run twice.
        if (!run.plan.stop) run.blend = saved_blend_for(bank, record, request, PlanRun{run.plan, start});
    } catch (const std::exception& e) {
        // The exception may come after the inputs were set, from the formula or the blend, and
        // inputs left behind would make the caller treat the plan as finished.
        run.inputs.reset();
        run.title = "错误";
        run.text = e.what();
    }
    return run;
}

}  // namespace

BatchSummary 批量配方(const BankContent& bank, const std::vector<std::size_t>& asked,
                      const PlotRequest& request_for, const BatchOutput& output,
                      const BatchProgress& progress, bool count_missing_as_zero) {
    BatchSummary summary;
    const std::vector<std::size_t> positions =
        soil_records(bank) ? tested_positions(*soil_records(bank), asked) : asked;
    summary.households = asked.size() - positions.size();
    summary.matched = positions.size();
    for (std::size_t n = 0; n < positions.size(); ++n) {
        const std::size_t i = positions[n];
        // Looked up again for each plot, since the callbacks run in between and the bank may
        // change during a batch. A position now past the end stops the run.
        const RecordTable* records = soil_records(bank);
        if (!records || i >= records->size()) break;
        if (progress && !progress(n, positions.size())) {
            summary.cancelled = true;
            break;
        }
        BatchPlot plot;
        plot.index = i;
        PlotRun run = run_plot(bank, (*records)[i], request_for);
        plot.地点 = run.地点;
        std::optional<FormulaDocument> document;
        if (run.inputs) {
            // The plan's own stop comes before the missing-value reminder, so a plot with both
            // shows the stop.
            if (run.plan.stop) {
                run.title = run.plan.stop->title;
                run.text = run.plan.stop->text;
            } else if (!count_missing_as_zero && !run.inputs->缺少化验值.empty()) {
                run.title = "提醒";
                run.text = "缺少化验值：" + name_list(run.inputs->缺少化验值);
            } else {
                try {
                    document = formula_result_document(bank, *run.inputs, run.plan);
                    document->记录号 = static_cast<long long>(i) + 1;
                    document->配方肥 = run.blend;
                    if (run.blend) document->配方肥方案 = blend_scheme_text(*run.blend);
                } catch (const std::exception& e) {
                    run.title = "错误";
                    run.text = e.what();
                }
            }
        }
        if (!document) {
            plot.title = run.title.empty() ? "提醒" : run.title;
            plot.reason = run.text.empty() ? "施肥配方未能生成" : run.text;
        }
        // Called for a plot without a document too, so that the receiver sees its reason. With no
        // output function the empty text counts as success.
        std::string failure = output ? output(plot, document ? &*document : nullptr) : "";
        if (document) {
            plot.written = failure.empty();
            if (!plot.written) plot.reason = failure;
        }
        if (plot.written) ++summary.written;
        summary.plots.push_back(std::move(plot));
    }
    if (progress && !summary.cancelled) progress(positions.size(), positions.size());
    return summary;
}

std::size_t plots_missing_soil_values(const BankContent& bank,
                                      const std::vector<std::size_t>& positions,
                                      const PlotRequest& request_for) {
    std::size_t count = 0;
    const RecordTable* records = soil_records(bank);
    for (std::size_t i : records ? tested_positions(*records, positions) : positions) {
        if (!records || i >= records->size()) break;
        // Uses the same run as the batch, formula included. A plot whose run throws has no inputs
        // and is not counted.
        const PlotRun run = run_plot(bank, (*records)[i], request_for);
        count += run.inputs && !run.inputs->缺少化验值.empty() ? 1 : 0;
    }
    return count;
}

// The set is shared by the calls of one batch and takes in each name given out. If "a.docx" is
// taken, the plot at index 4 gets "a-5.docx", and if that is taken as well, "a-5-2.docx".
std::string batch_file_name(std::set<std::string>& used, const std::string& name,
                            std::size_t index) {
    if (used.insert(name).second) return name;
    const std::string ext = ".docx";
    const bool has_ext = name.size() >= ext.size() && name.ends_with(ext);
    const std::string stem = has_ext ? name.substr(0, name.size() - ext.size()) : name;
    const std::string numbered = stem + "-" + std::to_string(index + 1);
    std::string unique = numbered + ext;
    // A plot whose own name ends in "-N" could have taken it already.
    for (int n = 2; !used.insert(unique).second; ++n)
        unique = numbered + "-" + std::to_string(n) + ext;
    return unique;
}

std::string batch_summary_text(const BatchSummary& summary) {
    std::size_t failed = 0;
    for (const auto& p : summary.plots) failed += p.written ? 0 : 1;
    auto n = [](std::size_t v) { return number_text(static_cast<long long>(v)); };
    std::string text = "符合条件的地块：" + n(summary.matched) + "个\n已生成配方：" +
                       n(summary.written) + "个\n未生成配方：" + n(failed) + "个";
    if (summary.households)
        text += "\n另有" + n(summary.households) + "户农户没有化验结果，不计算配方（可为其生成施肥建议卡）";
    // A cancelled batch stops before the next plot is added, so the list holds the plots handled:
    // 50 matched with 12 in the list leaves 38.
    if (summary.cancelled)
        text += "\n已取消，其余" + n(summary.matched - summary.plots.size()) + "个地块未处理。";
    // A long list of reasons would not fit in a message box.
    const std::size_t shown_max = 30;
    std::size_t shown = 0;
    for (const auto& p : summary.plots) {
        if (p.written || shown == shown_max) continue;
        ++shown;
        text += "\n第" + n(p.index + 1) + "条（" + p.地点 + "）：" + p.reason;
    }
    // With 42 failures, 30 are listed and this line counts the other 12.
    if (failed > shown) text += "\n……另有" + n(failed - shown) + "个地块未生成配方。";
    return text;
}

PlotRequest plot_requests(const BankContent& bank, BankDuringBatch during, FormulaRequest settings,
                          std::optional<FertilizerChoice> keep, SamePerPlot then) {
    using Choices = std::map<std::pair<double, bool>, FertilizerChoice>;
    const bool remember = during == BankDuringBatch::Unchanged;
    // The bank is held by reference and must outlive the returned function. The cache sits behind
    // a shared pointer, so copies of the function fill and read the same one.
    return [&bank, remember, settings = std::move(settings), keep = std::move(keep),
            then = std::move(then), choices = std::make_shared<Choices>()](SoilRecord& record) {
        FormulaRequest r = settings;
        // Taken before `then` runs, so a value that `then` sets in the record does not steer the
        // default choice.
        const ChoiceSoil soil = choice_soil(bank, r.作物, record);
        auto choose = [&] { return 默认肥料(bank, r.作物, r.养分含量, soil, keep ? &*keep : nullptr); };
        if (!remember || std::isnan(soil.pH)) {  // NaN: no key to keep it under
            r.choice = choose();
        } else {
            // Crop and nutrient content are not in the key because they come from `settings` and
            // are the same for each plot. The request gets a copy, so picks made by `then` leave
            // the kept choice alone.
            auto [it, added] = choices->try_emplace({soil.pH, soil.避免含氯});
            if (added) it->second = choose();
            r.choice = it->second;
        }
        if (then) then(record, r);
        return r;
    };
}

}  // namespace sendrilo
