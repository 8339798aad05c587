// The desktop program: start-up, then the start window until it is closed.

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>

#include "commands/desktop_documents.h"
#include "core/databank/app_state.h"
#include "core/databank/data_lock.h"
#include "core/databank/startup.h"
#include "core/databank/version.h"
#include "ui/qt_dialogs.h"
#include "ui/settings_window.h"
#include "ui/start_window.h"
#include "ui/toolkit_chinese.h"
#include "ui/window_lifecycle.h"
#include "ui/work_window.h"

namespace {

constexpr char kUsage[] =
    "用法：sendrilo [选项]\n"
    "花生测土配方施肥的桌面程序：打开开始窗口，由它进入数据、配方和设置。\n"
    "\n"
    "选项：\n"
    "  -h, --help     显示本说明并退出\n"
    "  -v, --version  显示版本号并退出\n"
    "\n"
    "数据文件夹：~/OV_fold/SDR_dataBank/（或其中 back_path.txt 指向的文件夹）。\n"
    "不开窗口的命令行程序：sendrilo-cli（sendrilo-cli --help 列出它的命令）。\n";

// Answered before any window or display is needed; false when the program is to start.
bool answered_option(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return true;
        }
        if (arg == "-v" || arg == "--version") {
            std::puts("sendrilo " SENDRILO_VERSION);
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (answered_option(argc, argv)) return 0;
    sendrilo::prefer_chinese_system_locale();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("sendrilo"));
    QApplication::setDesktopFileName(QStringLiteral("sendrilo"));
    // Dialog buttons and choosers in Chinese, like the rest of the program.
    sendrilo::install_toolkit_chinese(app);

    using namespace sendrilo;
    AppState state;
    StartupOptions options;
    options.home = to_path(QDir::homePath());
    std::error_code ignored;
    options.working_folder = std::filesystem::current_path(ignored);
    // Beside the program first (a build tree or a moved installation), then where it was installed.
    options.asset_dirs = {
        to_path(QDir::cleanPath(QApplication::applicationDirPath() + "/../share/sendrilo")),
        installed_asset_dir(),
    };
    QtDialogs dialogs;
    // The data folder is held from before loading until the program ends; a second program
    // may look (read-only) but never save over the first one's work.
    struct Quit {};
    options.before_loading = [&](const std::filesystem::path& folder) {
        auto attempt = DataFolderLock::try_lock(folder, kDesktopProgram);
        state.lock = std::move(attempt.lock);
        if (!attempt.busy) return;
        if (!dialogs.ask_yes_no("数据文件夹正在使用",
                                "数据文件夹 " + folder.string() + " 正由另一个程序使用（" +
                                    attempt.holder +
                                    "）。\n\n选“是”以只读方式打开：可以查看记录、计算配方，"
                                    "但本次的任何更改都不会保存。\n选“否”退出程序。"))
            throw Quit{};
        state.read_only = true;
    };
    StartupReport report;
    try {
        report = start_up(state, options);
    } catch (const Quit&) {
        return 0;
    }
    for (const auto& [title, text] : report.warnings) {
        std::fprintf(stderr, "%s：%s\n", title.c_str(), text.c_str());
        dialogs.warning(title, text);
    }

    bool told_read_only = false;
    WindowLifecycle lifecycle(DesktopContext{
        state,
        dialogs,
        [&state, &dialogs, &told_read_only]() -> SaveResult {
            // Read-only: closing a window must still work; say once that nothing is kept.
            if (state.read_only) {
                if (state.bank.changed() && !told_read_only) {
                    dialogs.warning("提醒", "本程序以只读方式打开，本次的更改不会保存。");
                    told_read_only = true;
                }
                return {};
            }
            return save_bank(state);
        },
        [&state](const std::string& name) { return find_asset(state, name); },
    });
    install_settings_windows(lifecycle);
    DesktopFormulaDocumentSink documents(state, dialogs);
    lifecycle.build_work_window = [&](QWidget& window) {
        build_work_window(window, lifecycle, documents);
    };
    const QIcon icon = lifecycle.window_icon();
    if (!icon.isNull()) QApplication::setWindowIcon(icon);

    std::unique_ptr<QMainWindow> start = make_start_window(lifecycle);
    dialogs.set_fallback_parent(start.get());
    show_in_state(*start, opening_state(state.window_state));
    return app.exec();
}
