// sendrilo-cli: batch formulas, import, export and backups from the command line.

#include <malloc.h>
#include <pwd.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdlib>
#include <map>

#include "app/cli.h"
#include "core/data_lock.h"
#include "core/number_text.h"
#include "core/startup.h"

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

long long record_number(const std::string& text) {
    std::size_t used = 0;
    long long n = 0;
    try {
        n = std::stoll(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size())
        throw UsageError("--record 需要一个记录号（从 1 起的整数），收到的是“" + text + "”");
    return n;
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
    app.set_help_all_flag("--help-all", "列出所有命令的选项");

    std::string data_dir;
    app.add_option("--data-dir", data_dir, "本次运行使用的数据文件夹（不记录为默认文件夹）");
    double wait_seconds = 10;
    app.add_option("--wait", wait_seconds,
                   "数据文件夹被另一个程序使用时最多等待的秒数（默认 10），之后以状态 3 退出")
        ->check(CLI::Range(0.0, 86400.0));

    std::vector<std::string> where;
    bool json = false;
    auto* records = app.add_subcommand("records", "列出土壤记录");
    records->add_option("--where", where, "按地点筛选：级别=文本（省 市 县 乡 村 屯 地块）")
        ->allow_extra_args(false);
    records->add_flag("--json", json, "每条记录输出一行 JSON");

    std::vector<std::string> files;
    auto* import = app.add_subcommand("import", "导入土壤数据表（.xlsx .xls .csv .txt）");
    import->add_option("FILE", files, "要导入的文件")->required();

    std::string folder;
    auto* exporter = app.add_subcommand("export", "保存数据库并导出耕地参数表.xlsx");
    exporter->add_option("DIR", folder, "导出文件夹")->required();

    auto* backup = app.add_subcommand("backup", "备份数据库");
    auto* backups = app.add_subcommand("backups", "列出备份时间，从旧到新");

    std::string timestamp;
    auto* restore = app.add_subcommand("restore", "还原某一时间的备份并保存");
    restore->add_option("TIMESTAMP", timestamp, "备份时间（见 backups）")->required();

    std::string record_text, kind = "precise", out;
    bool all = false, formula_json = false;
    std::vector<std::string> formula_where, yields, spacings, forms, picks, sets;
    auto* formula = app.add_subcommand("formula", "计算施肥配方");
    auto* record_opt = formula->add_option("--record", record_text, "记录号，从 1 起");
    formula->add_flag("--all", all, "所有记录");
    auto* where_opt = formula->add_option("--where", formula_where, "按地点筛选：级别=文本")
                          ->allow_extra_args(false);
    formula->add_option("--kind", kind, "precise（精准配方，默认）或 quick（快捷配方）");
    auto* yield_opt =
        formula->add_option("--yield", yields, "目标产量（公斤/亩）")->allow_extra_args(false);
    auto* spacing_opt =
        formula->add_option("--spacing", spacings, "行穴距，如 0.4,0.12")->allow_extra_args(false);
    auto* form_opt =
        formula->add_option("--form", forms, "肥料形态：固态肥 或 液态肥")->allow_extra_args(false);
    auto* pick_opt =
        formula->add_option("--pick", picks, "从下拉列表选择：字段=名称")->allow_extra_args(false);
    auto* set_opt =
        formula->add_option("--set", sets, "直接写入字段：字段=文本")->allow_extra_args(false);
    formula->add_option("--out", out, "把配方文档写入此文件夹");
    formula->add_flag("--json", formula_json, "每条记录输出一行 JSON");
    (void)where_opt;

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        put_err(std::string("用法错误：") + e.what() + "\n（用 --help 查看用法）\n");
        return kExitUsage;
    }

    try {
        // Everything about the options is checked before the data bank is touched.
        FormulaOptions fo;
        std::vector<Assignment> record_where;
        if (*records)
            for (const auto& w : where) record_where.push_back(parse_assignment("--where", w));
        if (*formula) {
            if (*record_opt) fo.record = record_number(record_text);
            fo.all = all;
            for (const auto& w : formula_where) fo.where.push_back(parse_assignment("--where", w));
            if (kind == "precise")
                fo.kind = 0;
            else if (kind == "quick")
                fo.kind = 1;
            else
                throw UsageError("--kind 只能是 precise 或 quick，收到的是“" + kind + "”");
            // The form options act in the order they were given.
            std::map<const CLI::Option*, std::size_t> taken;
            for (const CLI::Option* opt : formula->parse_order()) {
                std::size_t i = taken[opt]++;
                if (opt == yield_opt)
                    fo.actions.push_back({false, "目标产量", yields.at(i)});
                else if (opt == spacing_opt)
                    fo.actions.push_back({false, "行穴距", spacings.at(i)});
                else if (opt == form_opt)
                    fo.actions.push_back({true, "肥料形态", forms.at(i)});
                else if (opt == pick_opt) {
                    auto [f, t] = parse_assignment("--pick", picks.at(i));
                    fo.actions.push_back({true, f, t});
                } else if (opt == set_opt) {
                    auto [f, t] = parse_assignment("--set", sets.at(i));
                    fo.actions.push_back({false, f, t});
                }
            }
            check_actions(fo.actions);
            if (!out.empty()) fo.out = fs::path(out);
            fo.json = formula_json;
        }

        AppState state;
        StartupOptions options;
        options.home = home_folder();
        std::error_code ec;
        options.working_folder = fs::current_path(ec);
        options.asset_dirs = asset_folders();
        if (!data_dir.empty()) options.data_dir = fs::path(data_dir);
        // Commands that save hold the data folder from before loading until the end, so that
        // two of them (or one and the desktop program) never save over each other's work.
        const bool writes = *import || *exporter || *backup || *restore;
        std::unique_ptr<DataFolderLock> lock;
        std::string busy;
        if (writes) {
            options.before_loading = [&](const fs::path& data_folder) {
                auto attempt = DataFolderLock::lock_within(
                    data_folder, "sendrilo-cli",
                    std::chrono::milliseconds(static_cast<long long>(wait_seconds * 1000)));
                if (attempt.busy)
                    busy = "错误：数据文件夹 " + data_folder.string() + " 正由另一个程序使用（" +
                           attempt.holder + "），等待 " + seconds_text(wait_seconds) +
                           " 秒后仍未释放，未做任何更改。\n";
                lock = std::move(attempt.lock);
                if (attempt.busy) throw DataFolderBusy();
            };
        }
        StartupReport report;
        try {
            report = 启动(state, options);
        } catch (const DataFolderBusy&) {
            put_err(busy);
            return kExitBusy;
        }
        for (const auto& [title, text] : report.warnings) put_err(title + "：" + text + "\n");

        CliDialogs dialogs;
        if (*records) return run_records(state, record_where, json);
        if (*import) {
            std::vector<fs::path> paths(files.begin(), files.end());
            return run_import(state, paths);
        }
        if (*exporter) return run_export(state, folder);
        if (*backup) return run_backup(state);
        if (*backups) return run_backups(state);
        if (*restore) return run_restore(state, timestamp);
        if (*formula) return run_formula(state, dialogs, fo);
    } catch (const UsageError& e) {
        put_err(std::string("用法错误：") + e.what() + "\n");
        return kExitUsage;
    } catch (const std::exception& e) {
        put_err(std::string("错误：") + e.what() + "\n");
        return kExitFailure;
    }
    return 0;
}
