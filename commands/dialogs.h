#pragma once
// Every message, question, chooser and "open with the desktop" goes through this interface.
// The desktop program implements it with Qt dialogs, tests with ScriptedDialogs, the command
// line with text on stderr.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sendrilo {

// A file-type filter for the open chooser: label and pattern list, e.g. {"Excel", "*.xlsx"}.
using FileFilter = std::pair<std::string, std::string>;

class Dialogs {
  public:
    virtual ~Dialogs() = default;
    virtual void information(const std::string& title, const std::string& text) = 0;
    virtual void warning(const std::string& title, const std::string& text) = 0;
    virtual void error(const std::string& title, const std::string& text) = 0;
    virtual bool ask_yes_no(const std::string& title, const std::string& text) = 0;
    // A report with actions to take from it ("打开", "打开文件夹"): the index of the action
    // chosen, or -1 when the box was closed. Front ends without actions only report.
    virtual int report_with_actions(const std::string& title, const std::string& text,
                                    const std::vector<std::string>& actions) {
        (void)actions;
        information(title, text);
        return -1;
    }
    // Nothing when the user cancels.
    virtual std::optional<std::filesystem::path> choose_folder(
        const std::string& title, const std::filesystem::path& start) = 0;
    virtual std::optional<std::filesystem::path> choose_open_file(
        const std::string& title, const std::filesystem::path& start,
        const std::vector<FileFilter>& filters) = 0;
    // Opens a file with the desktop's associated application; false when that failed.
    virtual bool open_with_desktop(const std::filesystem::path& file) = 0;
};

}  // namespace sendrilo
