// export: saves the data bank and writes the soil records as a workbook.

#include "cli/command.h"
#include "commands/soil_export.h"
#include "core/databank/startup.h"

namespace sendrilo::cli {

namespace {

namespace fs = std::filesystem;

class ExportCommand : public Command {
  public:
    CLI::App* declare(CLI::App& app) override {
        auto* cmd = app.add_subcommand("export", "保存数据库并导出耕地参数表.xlsx");
        cmd->add_option("DIR", folder_, "导出文件夹")->required();
        return cmd;
    }

    // The run saves the bank as well as writing the workbook, so main locks the data folder before
    // loading.
    bool writes() const override { return true; }

    int run(AppState& state, CliDialogs&) override {
        const fs::path folder(folder_);
        // The folder comes first: if it can't be made, the run stops before the bank is saved.
        if (!make_folder(folder)) return kExitFailure;
        std::string note;
        // Two notes can come back, one in the result and one through the pointer. Both are
        // warnings on stderr and leave the status at 0.
        SaveResult r = export_soil_table(state, folder, &note);
        if (!r) {
            put_err("错误：" + r.reason + "\n");
            return kExitFailure;
        }
        if (!r.note.empty()) put_err("提醒：" + r.note + "\n");
        if (!note.empty()) put_err("提醒：" + note + "\n");
        // With no record table the count stays 0, and the export is still reported as done.
        std::size_t n = 0;
        if (const RecordTable* records = state.bank.records()) n = records->size();
        put_out("已导出 " + std::to_string(n) + " 条记录到 " + (folder / kExportFileName).string() +
                "\n");
        return 0;
    }

  private:
    std::string folder_;
};

}  // namespace

std::unique_ptr<Command> export_command() {
    return std::make_unique<ExportCommand>();
}

}  // namespace sendrilo::cli
