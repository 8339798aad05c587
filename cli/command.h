#pragma once
// One command of sendrilo-cli: it declares its options, checks them before the data bank is
// loaded, and runs over the loaded state.

#include <CLI/CLI.hpp>
#include <memory>
#include <vector>

#include "cli/cli.h"

namespace sendrilo::cli {

class Command {
  public:
    virtual ~Command() = default;
    // Adds the subcommand and its options to the parser.
    virtual CLI::App* declare(CLI::App& app) = 0;
    // Usage errors in what was parsed, thrown as UsageError before anything is loaded.
    virtual void check() {}
    // Whether the run saves: such a command holds the data folder from before loading to its end.
    virtual bool writes() const { return false; }
    // The exit status.
    virtual int run(AppState& state, CliDialogs& dialogs) = 0;
};

std::unique_ptr<Command> records_command();
std::unique_ptr<Command> import_command();
std::unique_ptr<Command> export_command();
std::unique_ptr<Command> backup_command();
std::unique_ptr<Command> backups_command();
std::unique_ptr<Command> restore_command();
std::unique_ptr<Command> formula_command();
std::unique_ptr<Command> overview_command();
std::unique_ptr<Command> cards_command();
std::unique_ptr<Command> prices_command();
std::unique_ptr<Command> price_command();
std::unique_ptr<Command> blends_command();

}  // namespace sendrilo::cli
