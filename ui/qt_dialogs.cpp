#include "ui/qt_dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "ui/qt_text.h"

namespace sendrilo {

QString to_qstring(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return QString::fromUtf8(reinterpret_cast<const char*>(text.data()),
                             static_cast<qsizetype>(text.size()));
}

std::filesystem::path to_path(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(utf8.constData()), utf8.size()));
}

QWidget* QtDialogs::parent() const {
    if (QWidget* active = QApplication::activeWindow()) return active;
    // Right after a box closes no window may be active yet. A box on the minimised start
    // window would bring that window up over the one the user works in: prefer a window that
    // is shown.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != fallback_parent_ && w->windowType() == Qt::Window && w->isVisible() &&
            !w->isMinimized())
            return w;
    return fallback_parent_;
}

void QtDialogs::information(const std::string& title, const std::string& text) {
    QMessageBox::information(parent(), q(title), q(text));
}

void QtDialogs::warning(const std::string& title, const std::string& text) {
    QMessageBox::warning(parent(), q(title), q(text));
}

void QtDialogs::error(const std::string& title, const std::string& text) {
    QMessageBox::critical(parent(), q(title), q(text));
}

bool QtDialogs::ask_yes_no(const std::string& title, const std::string& text) {
    return QMessageBox::question(parent(), q(title), q(text), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

int QtDialogs::report_with_actions(const std::string& title, const std::string& text,
                                   const std::vector<std::string>& actions) {
    QMessageBox box(QMessageBox::Information, q(title), q(text), QMessageBox::NoButton, parent());
    std::vector<QAbstractButton*> buttons;
    for (const auto& a : actions) buttons.push_back(box.addButton(q(a), QMessageBox::ActionRole));
    box.setDefaultButton(box.addButton("关闭", QMessageBox::RejectRole));
    box.exec();
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
    return -1;
}

std::optional<std::filesystem::path> QtDialogs::choose_folder(const std::string& title,
                                                              const std::filesystem::path& start) {
    const QString folder = QFileDialog::getExistingDirectory(parent(), q(title), to_qstring(start));
    if (folder.isEmpty()) return std::nullopt;
    return to_path(folder);
}

std::optional<std::filesystem::path> QtDialogs::choose_open_file(
    const std::string& title, const std::filesystem::path& start,
    const std::vector<FileFilter>& filters) {
    QStringList filter_list;
    for (const auto& [label, patterns] : filters) {
        filter_list << QStringLiteral("%1 (%2)").arg(q(label), q(patterns));
    }
    const QString file = QFileDialog::getOpenFileName(parent(), q(title), to_qstring(start),
                                                      filter_list.join(QStringLiteral(";;")));
    if (file.isEmpty()) return std::nullopt;
    return to_path(file);
}

bool QtDialogs::open_with_desktop(const std::filesystem::path& file) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(to_qstring(file)));
}

}  // namespace sendrilo
