// backups: the times of the snapshots in the history, oldest first.

#include "cli/command.h"
#include "core/databank/startup.h"

namespace sendrilo::cli {

namespace {

class BackupsCommand : public Command {
  public:
    CLI::App* declare(CLI::App& app) override {
        return app.add_subcommand("backups", "列出备份时间，从旧到新");
    }

    int run(AppState& state, CliDialogs&) override {
        std::string out;
        for (const auto& t : backup_timestamps(state)) out += t + "\n";
        put_out(out);
        return 0;
    }
};

}  // namespace

std::unique_ptr<Command> backups_command() {
    return std::make_unique<BackupsCommand>();
}

}  // namespace sendrilo::cli
