#pragma once
// The command-line front end: its commands over the same core as the desktop program.

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "commands/dialogs.h"
#include "core/databank/app_state.h"
#include "core/formula/formula_request.h"

namespace sendrilo::cli {

// Bad usage found after parsing (unknown field, level, record number…): exit status 2.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
// Another program held the data folder for longer than --wait.
inline constexpr int kExitBusy = 3;

// Messages go to stderr; nothing ever waits for an answer: questions are answered no, choosers
// cancelled, and nothing is opened on the desktop.
class CliDialogs : public Dialogs {
  public:
    void information(const std::string& title, const std::string& text) override;
    void warning(const std::string& title, const std::string& text) override;
    void error(const std::string& title, const std::string& text) override;
    bool ask_yes_no(const std::string& title, const std::string& text) override;
    std::optional<std::filesystem::path> choose_folder(const std::string& title,
                                                       const std::filesystem::path& start) override;
    std::optional<std::filesystem::path> choose_open_file(
        const std::string& title, const std::filesystem::path& start,
        const std::vector<FileFilter>& filters) override;
    bool open_with_desktop(const std::filesystem::path& file) override;
};

// "级别=文本" of --where, or "字段=文本" of --pick and --set.
using Assignment = std::pair<std::string, std::string>;
// Splits at the first "="; a usage error when there is none or nothing before it. `option` is
// "--where", "--pick" or "--set".
Assignment parse_assignment(const std::string& option, const std::string& text);

// Positions (0-based) of the records whose location text at each named level contains the
// given text, in data bank order. Unknown levels are usage errors.
std::vector<std::size_t> select_records(const AppState& state,
                                        const std::vector<Assignment>& where);

// A record as one JSON line: UTF-8 text, ", " and ": " separators, numbers in number text.
std::string json_line(const Json& value);

// The shown "done / total" line on stderr, only when stderr is a terminal.
class Progress {
  public:
    Progress(std::string label, std::size_t total);
    ~Progress();
    void update(std::size_t done);
    void finish();

  private:
    std::string label_;
    std::size_t total_;
    bool shown_ = false;
    bool active_;
    long long last_ms_ = -1000;
};

// The request of a work window freshly opened on a plot, before any option: its settings row and
// the plot's default fertilisers for its pH.
std::function<FormulaRequest(const SoilRecord&)> fresh_requests(const AppState& state,
                                                                FormulaKind kind);

// Creates a folder and its parents; says why on stderr when it cannot.
bool make_folder(const std::filesystem::path& folder);

// Writes text to stdout or stderr as terminal_text: texts from the data bank or an imported
// file (a location, a questionable cell) never act on the terminal.
void put_out(const std::string& text);
void put_err(const std::string& text);
// ESC and the other control characters but tab and line feed (C0, DEL, C1) shown as \u001b and
// the like.
std::string terminal_text(const std::string& text);

}  // namespace sendrilo::cli
