// The desktop program: start-up, then the start window until it is closed.

#include <QApplication>
#include <QDir>

#include <filesystem>
#include <memory>

#include "core/app_state.h"
#include "core/startup.h"
#include "ui/qt_dialogs.h"
#include "ui/start_window.h"
#include "ui/window_lifecycle.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("sendrilo"));
    QApplication::setDesktopFileName(QStringLiteral("sendrilo"));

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
    const StartupReport report = 启动(state, options);

    QtDialogs dialogs;
    for (const auto& [title, text] : report.warnings) dialogs.warning(title, text);

    WindowLifecycle lifecycle(DesktopContext{
        state,
        dialogs,
        [&state] { return 保存数据库(state); },
        [&state](const std::string& name) { return find_asset(state, name); },
    });
    const QIcon icon = lifecycle.window_icon();
    if (!icon.isNull()) QApplication::setWindowIcon(icon);

    std::unique_ptr<QMainWindow> start = 启动窗体(lifecycle);
    dialogs.set_fallback_parent(start.get());
    show_in_state(*start, opening_state(state.window_state));
    return app.exec();
}
