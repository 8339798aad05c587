#pragma once
// The batch's documents into a folder, one flow for the work window and the command line: each
// plot's formula document under a name of its own, the village summary workbook beside them, and
// every document made durable together before the batch says what it wrote.

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/databank/data_bank.h"
#include "core/databank/file_write.h"
#include "core/formula/batch_formula.h"
#include "core/formula/cheapest_formula.h"
#include "documents/formula_docx.h"

namespace sendrilo {

struct BatchTargets {
    std::optional<std::filesystem::path> folder;        // the documents; none: no documents
    std::optional<std::filesystem::path> summary_file;  // the village summary; none: not written
    FormulaDocumentInfo info;                           // one footer time for the whole batch
    std::optional<double> start_yield;  // the target yield the batch started with
    bool cheapest = false;  // each plot has its cheapest choice: the summary names the prices
    FileBatch::SyncFileSystem sync;     // how the documents reach the disk; default syncfs
};

// One plot's outcome as it is computed: its document (or none when the formula stopped), the
// file it goes to once the batch is durable (none: no document or no folder, or the writing
// failed) and why it was not written.
using BatchPlotSeen =
    std::function<void(const BatchPlot& plot, const FormulaDocument* document,
                       const std::filesystem::path* file, const std::string& failure)>;

// Documents in which the writer replaced characters a document cannot hold.
struct BatchReplacedTexts {
    std::size_t documents = 0;
    std::string first;  // replaced_text_note of the first
};

struct BatchDocumentsResult {
    BatchSummary summary;  // a plot counts as written once its document is on the disk
    // Documents that were written but could not be made durable under their names, with why.
    std::vector<FileBatch::Failed> not_kept;
    std::optional<SaveResult> summary_written;  // when a summary was asked for and any plot done
    std::filesystem::path summary_file;
    BatchReplacedTexts replaced;
};

// One line each for the documents and the summary in which characters were replaced.
std::vector<std::string> batch_replaced_notes(const BatchDocumentsResult& result);

// Runs the batch: `run` calls 批量配方 with the output it is handed and returns its summary.
BatchDocumentsResult write_batch_documents(
    const DataBank& bank, const BatchTargets& targets,
    const std::function<BatchSummary(const BatchOutput&)>& run, const BatchPlotSeen& seen = {});

// One batch as a front end asks for it.
struct BatchOrder {
    std::vector<std::size_t> positions;  // the plots' record positions, in order
    PlotRequest request_for;             // the request rule (plot_requests)
    bool count_missing_as_zero = false;
    // With targets.cheapest: each plot's request searched for its cheapest choice, the slots
    // marked here keeping what the rule gives them.
    std::array<bool, 13> fixed{};
    // The searches run ahead on a second thread: only where nothing changes the data bank
    // during the batch.
    bool search_ahead = false;
    BatchTargets targets;
};

// What the front end is handed while the batch runs.
struct BatchSink {
    // Each plot as it is computed (see BatchPlotSeen), with its cheapest search when there was
    // one.
    std::function<void(const BatchPlot& plot, const FormulaDocument* document,
                       const std::filesystem::path* file, const std::string& failure,
                       const CheapestFormula* cheapest)>
        seen;
    BatchProgress progress;
    // Takes each document in place of the folder (the summary still goes where the targets
    // say); its failure is the plot's.
    BatchOutput writer;
};

// The batch: every plot's request by the rule, its formula (and cheapest search), its document
// into the folder or the writer, the summary beside.
BatchDocumentsResult run_batch(const DataBank& bank, const BatchOrder& order,
                               const BatchSink& sink = {});

// The end summary for the user: the plots, then the summary workbook's line.
std::string batch_documents_text(const BatchDocumentsResult& result);

}  // namespace sendrilo
