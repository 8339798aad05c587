// backups: the times of the snapshots in the history, oldest first; a damaged one marked.

#include "cli/command.h"
#include "commands/restore_commands.h"
#include "core/databank/startup.h"

namespace sendrilo::cli {

namespace {

// Prints a line on stdout for each entry restore_choices returns, marking the damaged ones and
// counting them for one reminder on stderr.
class BackupsCommand : public Command {
  public:
    CLI::App* declare(CLI::App& app) override {
        return app.add_subcommand("backups", "列出备份时间，从旧到新（已损坏的备份标明不能还原）");
    }

    int run(AppState& state, CliDialogs&) override {
        std::string out;
        const auto choices = restore_choices(state);
        std::size_t damaged = 0;
        // Walked backwards, so that choices held newest first come out oldest first, as the help
        // text says.
        for (auto c = choices.rbegin(); c != choices.rend(); ++c) {
            out += c->timestamp;
            if (c->damaged()) {
                out += std::string("  ") + kDamagedSnapshot;
                ++damaged;
            }
            out += "\n";
        }
        put_out(out);
        if (damaged)
            put_err("提醒：" + std::to_string(damaged) + " 个备份已损坏（备份历史文件有部分丢失），不能还原\n");
        // Damaged entries do not make the command fail, and an empty history prints nothing and
        // also returns 0.
        return 0;
    }
};

}  // namespace

std::unique_ptr<Command> backups_command() {
    return std::make_unique<BackupsCommand>();
}

}  // namespace sendrilo::cli
