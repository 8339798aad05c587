// sendrilo-cli: batch formulas, import, export and backups from the command line.

#include <malloc.h>
#include <pwd.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdlib>

#include "cli/command.h"
#include "core/databank/data_lock.h"
#include "core/databank/startup.h"
#include "core/databank/version.h"
#include "core/model/number_text.h"

namespace {

namespace fs = std::filesystem;
using namespace sendrilo;
using namespace sendrilo::cli;

fs::path home_folder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

// The shipped files beside the program (a build tree or a moved installation), then where
// it was installed.
std::vector<fs::path> asset_folders() {
    std::vector<fs::path> dirs;
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) dirs.push_back((exe.parent_path() / ".." / "share" / "sendrilo").lexically_normal());
    dirs.push_back(installed_asset_dir());
    return dirs;
}

struct DataFolderBusy {};

std::string seconds_text(double s) {
    return s == std::floor(s) ? std::to_string(static_cast<long long>(s)) : number_text(s);
}

}  // namespace

int main(int argc, char** argv) {
    // Each document's compression takes and frees buffers of a few hundred KiB. Returned to the
    // system every time, they come back as fresh pages: a page-fault storm per document that
    // cut a batch to a fifth of its speed. Kept in the heap, they are reused.
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);

    CLI::App app{"花生Sendrilo 命令行：土壤记录、导入导出、备份还原和批量施肥配方"};
    app.require_subcommand(1);
    app.fallthrough();
    app.set_help_flag("-h,--help", "显示用法并退出");
    app.set_help_all_flag("--help-all", "列出所有命令的选项");
    app.set_version_flag("--version", "sendrilo-cli " SENDRILO_VERSION, "显示版本号并退出");

    std::string data_dir;
    app.add_option("--data-dir", data_dir, "本次运行使用的数据文件夹（不记录为默认文件夹）");
    double wait_seconds = 10;
    app.add_option("--wait", wait_seconds,
                   "数据文件夹被另一个程序使用时最多等待的秒数（默认 10），之后以状态 3 退出")
        ->check(CLI::Range(0.0, 86400.0));

    std::vector<std::unique_ptr<Command>> commands;
    commands.push_back(records_command());
    commands.push_back(import_command());
    commands.push_back(export_command());
    commands.push_back(backup_command());
    commands.push_back(backups_command());
    commands.push_back(restore_command());
    commands.push_back(formula_command());
    commands.push_back(overview_command());
    commands.push_back(cards_command());
    commands.push_back(prices_command());
    commands.push_back(price_command());
    commands.push_back(blends_command());
    std::vector<CLI::App*> declared;
    for (auto& c : commands) declared.push_back(c->declare(app));

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        put_err(std::string("用法错误：") + e.what() + "\n（用 --help 查看用法）\n");
        return kExitUsage;
    }

    try {
        Command* chosen = nullptr;
        for (std::size_t i = 0; i < commands.size(); ++i)
            if (*declared[i]) chosen = commands[i].get();
        // Everything about the options is checked before the data bank is touched.
        chosen->check();

        AppState state;
        StartupOptions options;
        options.home = home_folder();
        std::error_code ec;
        options.working_folder = fs::current_path(ec);
        options.asset_dirs = asset_folders();
        if (!data_dir.empty()) options.data_dir = fs::path(data_dir);
        // Commands that save hold the data folder from before loading until the end, so that
        // two of them (or one and the desktop program) never save over each other's work.
        std::string busy;
        if (chosen->writes()) {
            options.before_loading = [&](const fs::path& data_folder) {
                auto attempt = DataFolderLock::lock_within(
                    data_folder, "sendrilo-cli",
                    std::chrono::milliseconds(static_cast<long long>(wait_seconds * 1000)));
                if (attempt.busy)
                    busy = "错误：数据文件夹 " + data_folder.string() + " 正由另一个程序使用（" +
                           attempt.holder + "），等待 " + seconds_text(wait_seconds) +
                           " 秒后仍未释放，未做任何更改。\n";
                state.lock = std::move(attempt.lock);
                if (attempt.busy) throw DataFolderBusy();
            };
        }
        // One command is one run: the backup history, not undo, is its safety net.
        state.bank.keep_steps(false);
        StartupReport report;
        try {
            report = start_up(state, options);
        } catch (const DataFolderBusy&) {
            put_err(busy);
            return kExitBusy;
        }
        for (const auto& [title, text] : report.warnings) put_err(title + "：" + text + "\n");

        CliDialogs dialogs;
        const int status = chosen->run(state, dialogs);
        // What was shown is not the user's data: a script must not take it for theirs.
        if (status == 0 && report.bank_unreadable && !chosen->writes()) return kExitFailure;
        return status;
    } catch (const UsageError& e) {
        put_err(std::string("用法错误：") + e.what() + "\n");
        return kExitUsage;
    } catch (const std::exception& e) {
        put_err(std::string("错误：") + e.what() + "\n");
        return kExitFailure;
    }
}
