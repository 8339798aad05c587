#pragma once
// Every message, question, chooser and "open with the desktop" goes through this interface.
// The desktop program implements it with Qt dialogs, tests with ScriptedDialogs, the command
// line with text on stderr.

#include <deque>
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

// For tests: records every call and answers from queues (yes/no answers default to false,
// choosers to cancel, opening to success).
class ScriptedDialogs : public Dialogs {
  public:
    struct Message {
        std::string kind;  // "information", "warning", "error", "question", "report"
        std::string title;
        std::string text;
    };
    std::vector<Message> messages;
    std::vector<std::filesystem::path> opened;
    std::deque<bool> answers;
    std::deque<int> actions;  // for report_with_actions; none left: closed
    std::deque<std::optional<std::filesystem::path>> folders;
    std::deque<std::optional<std::filesystem::path>> files;
    bool open_succeeds = true;

    void information(const std::string& title, const std::string& text) override {
        messages.push_back({"information", title, text});
    }
    void warning(const std::string& title, const std::string& text) override {
        messages.push_back({"warning", title, text});
    }
    void error(const std::string& title, const std::string& text) override {
        messages.push_back({"error", title, text});
    }
    bool ask_yes_no(const std::string& title, const std::string& text) override {
        messages.push_back({"question", title, text});
        if (answers.empty()) return false;
        bool a = answers.front();
        answers.pop_front();
        return a;
    }
    int report_with_actions(const std::string& title, const std::string& text,
                            const std::vector<std::string>&) override {
        messages.push_back({"report", title, text});
        if (actions.empty()) return -1;
        int a = actions.front();
        actions.pop_front();
        return a;
    }
    std::optional<std::filesystem::path> choose_folder(const std::string&,
                                                       const std::filesystem::path&) override {
        if (folders.empty()) return std::nullopt;
        auto f = folders.front();
        folders.pop_front();
        return f;
    }
    std::optional<std::filesystem::path> choose_open_file(const std::string&,
                                                          const std::filesystem::path&,
                                                          const std::vector<FileFilter>&) override {
        if (files.empty()) return std::nullopt;
        auto f = files.front();
        files.pop_front();
        return f;
    }
    bool open_with_desktop(const std::filesystem::path& file) override {
        opened.push_back(file);
        return open_succeeds;
    }
};

}  // namespace sendrilo
