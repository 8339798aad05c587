#pragma once
// The desktop program's dialogs: Qt message boxes, file and folder choosers, and the desktop's
// "open with the associated application".

#include <QWidget>

#include "commands/dialogs.h"

namespace sendrilo {

class QtDialogs : public Dialogs {
  public:
    // Boxes are centred on the active window, or on `fallback_parent` when none is active.
    explicit QtDialogs(QWidget* fallback_parent = nullptr) : fallback_parent_(fallback_parent) {}
    void set_fallback_parent(QWidget* parent) { fallback_parent_ = parent; }

    void information(const std::string& title, const std::string& text) override;
    void warning(const std::string& title, const std::string& text) override;
    void error(const std::string& title, const std::string& text) override;
    bool ask_yes_no(const std::string& title, const std::string& text) override;
    int report_with_actions(const std::string& title, const std::string& text,
                            const std::vector<std::string>& actions) override;
    std::optional<std::filesystem::path> choose_folder(const std::string& title,
                                                       const std::filesystem::path& start) override;
    std::optional<std::filesystem::path> choose_open_file(
        const std::string& title, const std::filesystem::path& start,
        const std::vector<FileFilter>& filters) override;
    bool open_with_desktop(const std::filesystem::path& file) override;

  private:
    QWidget* parent() const;
    QWidget* fallback_parent_;
};

// Paths from and to Qt without losing non-ASCII names.
QString to_qstring(const std::filesystem::path& path);
std::filesystem::path to_path(const QString& text);

}  // namespace sendrilo
