#include "commands/batch_documents.h"

#include <exception>
#include <map>
#include <set>

#include "commands/cheapest_batch.h"
#include "core/formula/formula_summary.h"
#include "documents/summary_workbook.h"

namespace sendrilo {

namespace fs = std::filesystem;

BatchDocumentsResult write_batch_documents(
    const DataBank& bank, const BatchTargets& targets,
    const std::function<BatchSummary(const BatchOutput&)>& run, const BatchPlotSeen& seen) {
    // First: what a killed batch left in the folder goes before this one's files are made.
    std::optional<OutputFolderUse> use;
    if (targets.folder) use.emplace(*targets.folder);
    FileBatch files(targets.sync);
    docx::PartCache parts;
    std::set<std::string> used;
    std::map<fs::path, std::size_t> plot_of;  // file → position in the summary's plots
    std::size_t done = 0;
    std::optional<FormulaSummaryBuilder> village;
    if (targets.summary_file) village.emplace(bank.content());
    if (village && targets.cheapest) {
        // The day of the batch's footer time: "2026年12月16日14时…".
        const std::string& time = targets.info.time_text;
        const std::string day_mark = "日";
        const auto day_end = time.find(day_mark);
        village->cheapest_at(day_end == std::string::npos ? time
                                                          : time.substr(0, day_end + day_mark.size()));
    }

    BatchReplacedTexts result_replaced;
    const BatchOutput output = [&](const BatchPlot& plot,
                                   const FormulaDocument* document) -> std::string {
        std::string failure;
        std::optional<fs::path> file;
        if (document && targets.folder) {
            // Two plots of one batch under one name: the later keeps its record number.
            fs::path target = *targets.folder / utf8_path(batch_file_name(
                                                    used, formula_file_name(*document), plot.index));
            try {
                const std::string bytes =
                    compose_formula_document(*document, targets.info).to_bytes(&parts);
                if (SaveResult added = files.add(target, bytes); !added) {
                    failure = added.reason;
                } else {
                    file = target;
                    if (const std::string note = replaced_text_note(*document); !note.empty())
                        if (result_replaced.documents++ == 0) result_replaced.first = note;
                }
            } catch (const std::exception& e) {
                failure = e.what();
            }
            if (!failure.empty()) failure = "文件未能写入：" + failure;
        }
        if (file) plot_of[*file] = done;
        ++done;
        if (seen) seen(plot, document, file ? &*file : nullptr, failure);
        if (village)
            if (const RecordTable* records = bank.records())
                add_batch_plot(*village, *records, plot, document, targets.start_yield);
        return failure;
    };

    BatchDocumentsResult result;
    result.summary = run(output);
    result.replaced = result_replaced;
    // Only now is a document on the disk: a plot whose file did not get there is not written.
    result.not_kept = files.commit();
    for (const auto& lost : result.not_kept) {
        auto at = plot_of.find(lost.target);
        if (at == plot_of.end() || at->second >= result.summary.plots.size()) continue;
        BatchPlot& plot = result.summary.plots[at->second];
        if (plot.written && result.summary.written > 0) --result.summary.written;
        plot.written = false;
        plot.title.clear();
        plot.reason = "文件未能写入：" + lost.reason;
    }
    if (village && !result.summary.plots.empty()) {
        result.summary_file = *targets.summary_file;
        result.summary_written = write_summary_workbook(village->finish(), result.summary_file);
    }
    return result;
}

BatchDocumentsResult run_batch(const DataBank& bank, const BatchOrder& order,
                               const BatchSink& sink) {
    BatchTargets targets = order.targets;
    if (sink.writer) targets.folder.reset();
    const bool searched = targets.cheapest;
    CheapestBatch cheapest(order.request_for, bank.content(), order.fixed);
    // From here on only the searches ask for requests.
    const PlotRequest request_for =
        searched ? cheapest.requests(order.search_ahead ? order.positions
                                                        : std::vector<std::size_t>{})
                 : order.request_for;
    BatchPlotSeen seen;
    if (sink.seen)
        seen = [&](const BatchPlot& plot, const FormulaDocument* document, const fs::path* file,
                   const std::string& failure) {
            // The batch runs one plot at a time: the search asked last is this plot's.
            const CheapestFormula* search =
                searched && cheapest.last() ? &*cheapest.last() : nullptr;
            sink.seen(plot, document, file, failure, search);
        };
    return write_batch_documents(
        bank, targets,
        [&](const BatchOutput& write) {
            BatchOutput output = write;
            if (sink.writer)
                output = [&](const BatchPlot& plot, const FormulaDocument* document) {
                    const std::string failure = sink.writer(plot, document);
                    write(plot, document);
                    return failure;
                };
            return 批量配方(bank.content(), order.positions, request_for,
                            searched ? cheapest.marked(output) : output, sink.progress,
                            order.count_missing_as_zero);
        },
        seen);
}

std::vector<std::string> batch_replaced_notes(const BatchDocumentsResult& result) {
    std::vector<std::string> notes;
    if (result.replaced.documents == 1) notes.push_back(result.replaced.first);
    if (result.replaced.documents > 1)
        notes.push_back(result.replaced.first + "（共 " + std::to_string(result.replaced.documents) +
                        " 份文档有这样的替换）");
    if (result.summary_written && *result.summary_written && !result.summary_written->note.empty())
        notes.push_back("配方汇总：" + result.summary_written->note);
    return notes;
}

std::string batch_documents_text(const BatchDocumentsResult& result) {
    std::string text = batch_summary_text(result.summary);
    if (result.summary_written)
        text += *result.summary_written
                    ? "\n配方汇总：" + result.summary_file.filename().string()
                    : "\n配方汇总未能写入：" + result.summary_written->reason;
    for (const std::string& note : batch_replaced_notes(result)) text += "\n" + note;
    return text;
}

}  // namespace sendrilo
