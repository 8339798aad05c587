#include "ui/restore_window.h"

#include <QCloseEvent>

#include <algorithm>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/databank/backup_history.h"
#include "core/databank/startup.h"
#include "ui/qt_text.h"
#include "ui/theme.h"
#include "ui/window_lifecycle.h"

namespace sendrilo {

RestoreWindow::RestoreWindow(AppState& state, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), state_(state), dialogs_(dialogs) {
    setWindowTitle("还原窗体");
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor("cornsilk"));
    setPalette(pal);
    if (auto icon = find_asset(state_, "tb.ico"))
        setWindowIcon(QIcon(QString::fromStdString(icon->string())));

    auto* layout = new QVBoxLayout(this);
    menubar_ = new QMenuBar(this);
    connect(menubar_->addAction("清空备份"), &QAction::triggered, this,
            [this] { clear_backups(); });
    layout->setMenuBar(menubar_);

    layout->addWidget(new QLabel("备份历史（最新的在上）"));

    // In the widget's own style sheet: the theme's sheet outranks setFont.
    history_ = new QListWidget;
    Theme::set_own_font(history_, make_font("宋体", 14));
    choices_ = restore_choices_from_headers(state_);
    for (const auto& c : choices_) history_->addItem(q(c.label));
    if (!choices_.empty()) history_->setCurrentRow(0);
    for (std::size_t i = 0; i < choices_.size(); ++i)
        if (choices_[i].damaged()) never_offer(static_cast<int>(i));
    layout->addWidget(history_, 1);

    auto* buttons = new QHBoxLayout;
    ok_ = new QPushButton("确定");
    cancel_ = new QPushButton("取消");
    buttons->addWidget(ok_);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    connect(ok_, &QPushButton::clicked, this, [this] { confirm(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { cancel(); });
    connect(history_, &QListWidget::itemDoubleClicked, this, [this] { confirm(); });

    // Wide enough for the longest entry, tall enough for a dozen.
    const QFontMetrics metrics(history_->font());
    int widest = metrics.horizontalAdvance("12月15日 18:37:41（999999 条记录）");
    for (int i = 0; i < history_->count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(history_->item(i)->text()));
    const QSize wanted(widest + 80, metrics.height() * 12 + 150);
    if (place_window(*this, wanted)) setWindowState(Qt::WindowMaximized);
    count_in_background();
}

RestoreWindow::~RestoreWindow() {
    stop_counting();
}

void RestoreWindow::count_in_background() {
    // Uncounted ones first, so that every label soon has its count; then every snapshot is read
    // whole, and a damaged one is marked and can no longer be chosen.
    std::vector<std::pair<std::size_t, SnapshotChoice>> unchecked;
    for (bool counted : {false, true})
        for (std::size_t i = 0; i < choices_.size(); ++i)
            if (!choices_[i].checked && choices_[i].counted == counted)
                unchecked.emplace_back(i, choices_[i]);
    if (unchecked.empty()) return;
    stop_ = false;
    counter_ = std::thread([this, history = history_path(state_), unchecked]() mutable {
        // The history opened once: an older one is scanned once, not once per snapshot.
        std::vector<std::string> order;
        for (const auto& u : unchecked) order.push_back(u.second.timestamp);
        std::size_t next = 0;
        auto checked = [&](const std::string&, std::optional<std::size_t> records) {
            auto& [row, choice] = unchecked[next++];
            checked_choice(choice, records);
            // Queued to the window's thread; dropped if the window is gone by then.
            QMetaObject::invokeMethod(
                this,
                [this, row = row, choice = choice] {
                    if (row >= choices_.size() || choices_[row].timestamp != choice.timestamp) return;
                    choices_[row] = choice;
                    if (QListWidgetItem* item = history_->item(static_cast<int>(row))) {
                        item->setText(q(choice.label));
                        if (choice.damaged()) never_offer(static_cast<int>(row));
                    }
                },
                Qt::QueuedConnection);
        };
        history_read_each(history, order, checked, &stop_);
    });
}

void RestoreWindow::never_offer(int row) {
    QListWidgetItem* item = history_->item(row);
    item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
    if (history_->currentRow() != row) return;
    // The preselection moves on to the next snapshot that can be restored.
    for (int next = 0; next < history_->count(); ++next)
        if (history_->item(next)->flags() & Qt::ItemIsEnabled) {
            history_->setCurrentRow(next);
            return;
        }
    history_->setCurrentRow(-1);
}

void RestoreWindow::stop_counting() {
    stop_ = true;
    if (counter_.joinable()) counter_.join();
}

void RestoreWindow::confirm() {
    stop_counting();  // a restore writes the history the counts are read from
    const int row = history_->currentRow();
    SnapshotChoice none;
    const SnapshotChoice& chosen =
        row >= 0 && row < static_cast<int>(choices_.size()) ? choices_[static_cast<std::size_t>(row)]
                                                            : none;
    // A "no" to the question or a failure leaves the window open for another choice.
    if (restore_snapshot(state_, dialogs_, chosen) || chosen.timestamp.empty())
        close_window();
    else
        count_in_background();
}

void RestoreWindow::cancel() {
    close_window();
}

void RestoreWindow::clear_backups() {
    stop_counting();
    if (!empty_backups(state_, dialogs_)) {
        count_in_background();
        return;
    }
    history_->clear();
    choices_.clear();
}

void RestoreWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    if (!left_) {
        left_ = true;
        emit left();
    }
}

void RestoreWindow::close_window() {
    close();
}

}  // namespace sendrilo
