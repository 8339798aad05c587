// restore: a snapshot of the history becomes the data bank, which is then saved.

#include "app/command.h"
#include "core/startup.h"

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
        if (std::string why; !数据还原(state, timestamp_, &why)) {
            put_err("错误：" + why + "，未还原任何内容。可用 backups 命令列出备份时间。\n");
            return kExitFailure;
        }
        SaveResult saved = 保存数据库(state);
        if (!saved) {
            put_err("错误：数据已还原，但数据库未能保存：" + saved.reason + "\n");
            return kExitFailure;
        }
        put_out("已完成数据还原！\n");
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
