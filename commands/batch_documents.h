#pragma once
// The batch's documents into a folder, one flow for the work window and the command line: each
// plot's formula document under a name of its own, the village summary workbook beside them, and
// every document made durable together before the batch says what it wrote.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/databank/data_bank.h"
#include "core/databank/file_write.h"
#include "core/formula/batch_formula.h"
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

struct BatchDocumentsResult {
    BatchSummary summary;  // a plot counts as written once its document is on the disk
    // Documents that were written but could not be made durable under their names, with why.
    std::vector<FileBatch::Failed> not_kept;
    std::optional<SaveResult> summary_written;  // when a summary was asked for and any plot done
    std::filesystem::path summary_file;
};

// Runs the batch: `run` calls 批量配方 with the output it is handed and returns its summary.
BatchDocumentsResult write_batch_documents(
    const DataBank& bank, const BatchTargets& targets,
    const std::function<BatchSummary(const BatchOutput&)>& run, const BatchPlotSeen& seen = {});

// The end summary for the user: the plots, then the summary workbook's line.
std::string batch_documents_text(const BatchDocumentsResult& result);

}  // namespace sendrilo
