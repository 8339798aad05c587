#include "ui/qt_dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/qt_text.h"
#include "ui/window_lifecycle.h"

namespace sendrilo {

namespace {

// A message box grows with its text and can outgrow the screen (an import report lists up to
// 200 values), its button then out of reach.
bool too_long_for_a_box(const QString& text) {
    return text.count(QLatin1Char('\n')) >= 15 || text.size() > 1200;
}

// The long text scrolls in a box that fits the screen, its buttons in reach; the index of the
// action clicked, -1 for the last button (确定 or 关闭) and Escape.
int long_message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                 const QString& text, const std::vector<std::string>& actions,
                 const QString& last) {
    QDialog box(parent);
    box.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&box);
    auto* row = new QHBoxLayout;
    auto* picture = new QLabel(&box);
    const QStyle::StandardPixmap which = icon == QMessageBox::Critical ? QStyle::SP_MessageBoxCritical
                                         : icon == QMessageBox::Warning
                                             ? QStyle::SP_MessageBoxWarning
                                             : QStyle::SP_MessageBoxInformation;
    picture->setPixmap(box.style()->standardIcon(which).pixmap(32, 32));
    row->addWidget(picture, 0, Qt::AlignTop);
    auto* view = new QPlainTextEdit(&box);
    view->setReadOnly(true);
    view->setPlainText(text);
    row->addWidget(view, 1);
    layout->addLayout(row, 1);
    auto* buttons = new QDialogButtonBox(&box);
    int clicked = -1;
    for (std::size_t i = 0; i < actions.size(); ++i) {
        QPushButton* b = buttons->addButton(q(actions[i]), QDialogButtonBox::ActionRole);
        QObject::connect(b, &QPushButton::clicked, &box, [&box, &clicked, i] {
            clicked = static_cast<int>(i);
            box.accept();
        });
    }
    QPushButton* close = buttons->addButton(last, QDialogButtonBox::RejectRole);
    close->setDefault(true);
    QObject::connect(close, &QPushButton::clicked, &box, &QDialog::reject);
    layout->addWidget(buttons);
    const QFontMetrics m(view->font());
    const QRect area = available_area(parent);
    const int lines = static_cast<int>(text.count(QLatin1Char('\n'))) + 3;
    const QSize wanted(m.horizontalAdvance(QString(44, QChar(0x6C34))) + 90,
                       std::min(m.lineSpacing() * lines + 110, area.height() * 3 / 4));
    place_window(box, wanted, parent && parent->isVisible() ? parent->window() : nullptr, parent);
    close->setFocus();
    box.exec();
    return clicked;
}

void message(QWidget* parent, QMessageBox::Icon icon, const std::string& title,
             const std::string& text) {
    const QString body = q(text);
    if (too_long_for_a_box(body)) {
        long_message(parent, icon, q(title), body, {}, q("确定"));
        return;
    }
    QMessageBox box(icon, q(title), body, QMessageBox::Ok, parent);
    box.exec();
}

}  // namespace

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
    message(parent(), QMessageBox::Information, title, text);
}

void QtDialogs::warning(const std::string& title, const std::string& text) {
    message(parent(), QMessageBox::Warning, title, text);
}

void QtDialogs::error(const std::string& title, const std::string& text) {
    message(parent(), QMessageBox::Critical, title, text);
}

bool QtDialogs::ask_yes_no(const std::string& title, const std::string& text) {
    return QMessageBox::question(parent(), q(title), q(text), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

int QtDialogs::report_with_actions(const std::string& title, const std::string& text,
                                   const std::vector<std::string>& actions) {
    if (too_long_for_a_box(q(text)))
        return long_message(parent(), QMessageBox::Information, q(title), q(text), actions,
                            q("关闭"));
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
