// backup: one snapshot of the data bank added to the history.

#include "cli/command.h"
#include "core/databank/startup.h"

namespace sendrilo::cli {

namespace {

class BackupCommand : public Command {
  public:
    CLI::App* declare(CLI::App& app) override {
        return app.add_subcommand("backup", "备份数据库");
    }

    bool writes() const override { return true; }

    int run(AppState& state, CliDialogs&) override {
        SaveResult r = add_backup(state);
        if (!r) {
            put_err("错误：备份失败：" + r.reason + "\n");
            return kExitFailure;
        }
        auto stamps = backup_timestamps(state);
        put_out("已完成数据备份！" + (stamps.empty() ? std::string() : " " + stamps.back()) + "\n");
        return 0;
    }
};

}  // namespace

std::unique_ptr<Command> backup_command() {
    return std::make_unique<BackupCommand>();
}

}  // namespace sendrilo::cli
