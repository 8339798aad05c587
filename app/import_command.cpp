// import: soil tables appended to the data bank, which is then saved.

#include "app/command.h"
#include "core/startup.h"
#include "documents/soil_table.h"

namespace sendrilo::cli {

namespace {

namespace fs = std::filesystem;

class ImportCommand : public Command {
  public:
    CLI::App* declare(CLI::App& app) override {
        auto* cmd = app.add_subcommand("import", "导入土壤数据表（.xlsx .xls .csv .txt）");
        cmd->add_option("FILE", files_, "要导入的文件")->required();
        return cmd;
    }

    bool writes() const override { return true; }

    int run(AppState& state, CliDialogs&) override {
        int status = 0;
        bool any_read = false;
        for (const auto& name : files_) {
            const fs::path file(name);
            Progress progress("导入 " + file.string(), 100);
            ImportCounts counts = import_soil_table(state, file, [&progress](int percent) {
                progress.update(static_cast<std::size_t>(percent));
            });
            progress.finish();
            if (counts.read > 0) any_read = true;
            if (!counts.reason.empty()) {
                put_err(file.string() + "：未导入任何记录：" + counts.reason + "\n");
                status = kExitFailure;
                continue;
            }
            std::string line = file.string() + "：追加 " + std::to_string(counts.appended) +
                               " 条记录，跳过 " + std::to_string(counts.skipped) + " 条重复记录";
            if (counts.appended == 0 && counts.skipped > 0) line += "（所有记录都已在数据库中）";
            put_out(line + "\n");
        }
        // As after the work window's import: the last record becomes the current one.
        if (any_read) {
            const Json* records = state.bank.records();
            if (records && !records->empty())
                state.current_record_index = static_cast<long long>(records->size()) - 1;
        }
        SaveResult saved = 保存数据库(state);
        if (!saved) {
            put_err("错误：数据库未能保存：" + saved.reason + "\n");
            return kExitFailure;
        }
        return status;
    }

  private:
    std::vector<std::string> files_;
};

}  // namespace

std::unique_ptr<Command> import_command() {
    return std::make_unique<ImportCommand>();
}

}  // namespace sendrilo::cli
