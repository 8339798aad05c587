#include "commands/batch_documents.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "commands/cheapest_batch.h"
#include "core/formula/formula_summary.h"
#include "core/model/cores.h"
#include "documents/summary_workbook.h"

namespace sendrilo {

namespace fs = std::filesystem;

namespace {

// The documents of a batch made into bytes and written on worker threads, each with its own
// cache of parts, while the formulas go on; the documents leave in the order they came, and at
// most a few are held at a time.
class DocumentWriters {
  public:
    DocumentWriters(FileBatch& files, unsigned workers) : files_(files) {
        for (unsigned i = 0; i < workers; ++i) {
            auto& w = workers_.emplace_back(std::make_unique<Worker>());
            w->thread = std::thread([this, &w = *w] { run(w); });
        }
    }
    ~DocumentWriters() { finish(); }
    DocumentWriters(const DocumentWriters&) = delete;
    DocumentWriters& operator=(const DocumentWriters&) = delete;

    // Hands on one document; waits while too many are in flight.
    void add(fs::path target, docx::Document document) {
        while (in_flight_.size() >= 4 * workers_.size()) collect();
        auto job = std::make_unique<Job>();
        job->target = std::move(target);
        job->document = std::move(document);
        in_flight_.push_back({job->target, job->done.get_future()});
        Worker& w = *workers_[next_++ % workers_.size()];
        {
            const std::lock_guard lock(w.mutex);
            w.jobs.push_back(std::move(job));
        }
        w.wake.notify_one();
    }
    // Waits for every document; the ones that could not be written, with why.
    std::vector<FileBatch::Failed> finish() {
        while (!in_flight_.empty()) collect();
        for (auto& w : workers_) {
            {
                const std::lock_guard lock(w->mutex);
                w->closing = true;
            }
            w->wake.notify_one();
        }
        for (auto& w : workers_)
            if (w->thread.joinable()) w->thread.join();
        return std::move(failed_);
    }

  private:
    struct Job {
        fs::path target;
        docx::Document document;
        std::promise<std::string> done;  // "" or why it was not written
    };
    struct Worker {
        std::thread thread;
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::unique_ptr<Job>> jobs;
        bool closing = false;
        docx::PartCache parts;
    };

    void run(Worker& w) {
        for (;;) {
            std::unique_ptr<Job> job;
            {
                std::unique_lock lock(w.mutex);
                w.wake.wait(lock, [&] { return w.closing || !w.jobs.empty(); });
                if (w.jobs.empty()) return;
                job = std::move(w.jobs.front());
                w.jobs.pop_front();
            }
            std::string failure;
            try {
                const std::string bytes = job->document.to_bytes(&w.parts);
                if (SaveResult added = files_.add(job->target, bytes); !added) failure = added.reason;
            } catch (const std::exception& e) {
                failure = e.what();
            }
            job->done.set_value(std::move(failure));
        }
    }

    void collect() {
        auto [target, done] = std::move(in_flight_.front());
        in_flight_.pop_front();
        if (std::string failure = done.get(); !failure.empty())
            failed_.push_back({std::move(target), std::move(failure)});
    }

    FileBatch& files_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::size_t next_ = 0;
    std::deque<std::pair<fs::path, std::future<std::string>>> in_flight_;
    std::vector<FileBatch::Failed> failed_;
};

}  // namespace

BatchDocumentsResult write_batch_documents(
    const DataBank& bank, const BatchTargets& targets,
    const std::function<BatchSummary(const BatchOutput&)>& run, const BatchPlotSeen& seen) {
    // First: what a killed batch left in the folder goes before this one's files are made.
    std::optional<OutputFolderUse> use;
    if (targets.folder) use.emplace(*targets.folder);
    FileBatch files(targets.sync);
    docx::PartCache parts;
    // The formulas go on while as many workers as there are cores (up to three) make and write
    // the documents: on two cores the three threads share them as the work comes.
    std::optional<DocumentWriters> writers;
    if (targets.folder && usable_cores() > 1) writers.emplace(files, std::min(usable_cores(), 3u));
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
    std::set<fs::path> noted;  // documents counted in result_replaced
    const BatchOutput output = [&](const BatchPlot& plot,
                                   const FormulaDocument* document) -> std::string {
        std::string failure;
        std::optional<fs::path> file;
        if (document && targets.folder) {
            // Two plots of one batch under one name: the later keeps its record number.
            fs::path target = *targets.folder / utf8_path(batch_file_name(
                                                    used, formula_file_name(*document), plot.index));
            try {
                docx::Document composed = compose_formula_document(*document, targets.info);
                if (writers) {
                    // Told with the files that could not be kept when it fails there.
                    writers->add(target, std::move(composed));
                    file = target;
                } else if (SaveResult added = files.add(target, composed.to_bytes(&parts));
                           !added) {
                    failure = added.reason;
                } else {
                    file = target;
                }
                if (file)
                    if (const std::string note = replaced_text_note(*document); !note.empty()) {
                        if (result_replaced.documents++ == 0) result_replaced.first = note;
                        noted.insert(*file);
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
    std::vector<FileBatch::Failed> unwritten;
    if (writers) unwritten = writers->finish();
    // The summary holds every plot asked for: it is written while the documents are made
    // durable.
    std::future<SaveResult> summary_written;
    if (village && !result.summary.plots.empty()) {
        result.summary_file = *targets.summary_file;
        summary_written = std::async(std::launch::async, [&village, &result] {
            return write_summary_workbook(village->finish(), result.summary_file);
        });
    }
    // Only now is a document on the disk: a plot whose file did not get there is not written.
    result.not_kept = files.commit();
    for (auto& failed : unwritten) result.not_kept.push_back(std::move(failed));
    for (const auto& lost : result.not_kept) {
        auto at = plot_of.find(lost.target);
        if (at == plot_of.end() || at->second >= result.summary.plots.size()) continue;
        BatchPlot& plot = result.summary.plots[at->second];
        if (plot.written && result.summary.written > 0) --result.summary.written;
        plot.written = false;
        plot.title.clear();
        plot.reason = "文件未能写入：" + lost.reason;
        if (noted.count(lost.target) && result_replaced.documents > 0) --result_replaced.documents;
    }
    result.replaced = result_replaced;
    if (summary_written.valid()) result.summary_written = summary_written.get();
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
