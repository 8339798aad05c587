// import: soil tables appended to the data bank, which is then saved; --dry-run only shows what
// would be stored.

#include "cli/command.h"
#include "commands/soil_table_import.h"
#include "core/databank/startup.h"

namespace sendrilo::cli {

namespace {

namespace fs = std::filesystem;

class ImportCommand : public Command {
  public:
    CLI::App* declare(CLI::App& app) override {
        auto* cmd = app.add_subcommand("import", "导入土壤数据表（.xlsx .xls .csv .txt 及网页表格）");
        cmd->add_option("FILE", files_, "要导入的文件")->required();
        cmd->add_flag("--dry-run", dry_run_, "只显示列的对应、条数和提醒，不保存");
        cmd->add_option("--map", maps_, "列的对应，如 缓效钾=- 或 组=屯（- 为不导入）");
        cmd->add_flag("--no-remembered", no_remembered_, "不用窗口中记住的列对应");
        cmd->add_option("--fill", fills_, "全表统一的地点，如 省=河南省（填入表中该级为空的记录）");
        return cmd;
    }

    // Turns the --map and --fill texts into the values run() uses. The first one that can't be
    // read ends the command before any data is loaded.
    void check() override {
        for (const auto& m : maps_) {
            auto o = read_column_override(m);
            if (!o)
                throw UsageError("--map " + m + "：应为 列名=键（键为记录的键，如 屯、钾，或 - 表示不导入）");
            overrides_.push_back(*o);
        }
        for (const auto& f : fills_) {
            auto fill = read_level_fill(f);
            if (!fill) throw UsageError("--fill " + f + "：应为 级别=地名，级别为 省、市、县、乡、村、屯 之一");
            levels_.push_back(*fill);
        }
    }

    // A dry run doesn't save, so it takes no lock on the data folder.
    bool writes() const override { return !dry_run_; }

    int run(AppState& state, CliDialogs&) override {
        // One bad file doesn't stop the others: its failure is kept here and returned at the end,
        // even when the other files were imported and saved.
        int status = 0;
        bool any_read = false;
        std::vector<std::string> reports;
        ImportOptions options;
        options.overrides = overrides_;
        options.use_remembered = !no_remembered_;
        options.fills = levels_;
        options.data_folder = state.back_path;
        for (const auto& name : files_) {
            const fs::path file(name);
            ImportPlan plan;
            PlannedRecords planned;
            {
                // Lives only in this block, so the progress display has ended before any later
                // message; the catch calls finish() itself for the same reason.
                Progress progress("导入 " + file.string(), 100);
                try {
                    plan = plan_import(file, options, [&progress](int percent) {
                        progress.update(static_cast<std::size_t>(percent));
                    });
                    planned = take_planned_records(plan);
                } catch (const TableError& e) {
                    progress.finish();
                    put_err(file.string() + "：未导入任何记录：" + e.what() + "\n");
                    status = kExitFailure;
                    continue;
                }
                progress.finish();
            }
            // A table that can be read but holds no records counts as a failure too.
            if (planned.records.empty()) {
                put_err(file.string() + "：未导入任何记录：文件中没有数据记录\n");
                status = kExitFailure;
                continue;
            }
            any_read = true;
            // A real run adds to the bank in memory only; the one save after the loop covers all
            // the files.
            ImportCounts counts =
                dry_run_ ? count_new_records(state, planned.records, compared_keys(planned))
                         : append_soil_records(state, std::move(planned.records), compared_keys(planned));
            if (!counts.reason.empty()) {
                put_err(file.string() + "：未导入任何记录：" + counts.reason + "\n");
                status = kExitFailure;
                continue;
            }
            std::string report = import_report(plan, planned, counts);
            if (dry_run_) {
                // Cuts off the report's first line to put the dry-run one in its place. For
                // "A\nB\n", first is "A\n" and "B\n" is kept. Without a line break, npos + 1 wraps
                // to 0, so first is empty and the whole report is kept.
                const std::string first = report.substr(0, report.find('\n') + 1);
                report = "（试导入，未保存）将追加 " + std::to_string(counts.appended) +
                         " 条记录，跳过 " + std::to_string(counts.skipped) + " 条已有记录\n" +
                         report.substr(first.size());
            }
            reports.push_back(file.string() + "：" + report);
        }
        // A dry run ends here, before the current record is moved or the bank is saved.
        if (dry_run_) {
            for (const auto& r : reports) put_out(r);
            return status;
        }
        // As after the work window's import: the last record becomes the current one.
        if (any_read) {
            // The index counts from 0: with 12 records it becomes 11. An empty table leaves it
            // alone.
            const RecordTable* records = state.bank.records();
            if (records && !records->empty())
                state.current_record_index = static_cast<long long>(records->size()) - 1;
        }
        // If this fails, none of the reports held back in the loop is printed.
        SaveResult saved = save_data_bank(state);
        if (!saved) {
            put_err("错误：数据库未能保存，没有导入任何记录：" + saved.reason + "\n");
            return kExitFailure;
        }
        // Success is told only once it is on disk.
        for (const auto& r : reports) put_out(r);
        // The records are saved; only which one is current was not.
        if (SaveResult position = save_record_position(state); !position)
            put_err("提醒：记录已导入并保存，但当前记录位置未能保存：" + position.reason + "\n");
        // Still 0 when only the position failed to save, since that is just a warning.
        return status;
    }

  private:
    std::vector<std::string> files_;
    std::vector<std::string> maps_;
    // Filled from maps_ by check(); levels_ is filled from fills_ in the same way.
    std::vector<ColumnOverride> overrides_;
    std::vector<std::string> fills_;
    std::vector<std::pair<std::string, std::string>> levels_;
    bool dry_run_ = false;
    bool no_remembered_ = false;
};

}  // namespace

std::unique_ptr<Command> import_command() {
    return std::make_unique<ImportCommand>();
}

}  // namespace sendrilo::cli
