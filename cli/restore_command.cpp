// restore: a snapshot of the history becomes the data bank, which is then saved; the data it
// replaces is kept as a snapshot first.

#include "cli/command.h"
#include "commands/restore_commands.h"

namespace sendrilo::cli {

namespace {

class RestoreCommand : public Command {
  public:
    CLI::App* declare(CLI::App& app) override {
        auto* cmd = app.add_subcommand("restore", "还原某一时间的备份并保存");
        cmd->add_option("TIMESTAMP", timestamp_, "备份时间（见 backups）")->required();
        return cmd;
    }

    bool writes() const override { return true; }

    int run(AppState& state, CliDialogs&) override {
        const RestoreOutcome outcome = restore_and_save(state, timestamp_);
        if (!outcome.restored) {
            put_err("错误：" + outcome.text + "可用 backups 命令列出备份时间。\n");
            return kExitFailure;
        }
        put_out(outcome.text + "\n");
        return 0;
    }

  private:
    std::string timestamp_;
};

}  // namespace

std::unique_ptr<Command> restore_command() {
    return std::make_unique<RestoreCommand>();
}

}  // namespace sendrilo::cli
