#include "ui/restore_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "core/restore_commands.h"
#include "core/startup.h"
#include "ui/theme.h"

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
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize s = screen->size();
        const int w = static_cast<int>(0.3 * s.width());
        const int h = static_cast<int>(0.15 * s.height());
        setGeometry((s.width() - w) / 2, (s.height() - h) / 2, w, h);
        setMaximumSize(s);
    }

    auto* layout = new QVBoxLayout(this);
    menubar_ = new QMenuBar(this);
    connect(menubar_->addAction("清空备份"), &QAction::triggered, this, [this] { 清空备份(); });
    layout->setMenuBar(menubar_);

    auto* label = new QLabel("备份历史");
    layout->addWidget(label);

    history_ = new QComboBox;
    history_->setEditable(true);
    history_->setInsertPolicy(QComboBox::NoInsert);
    history_->lineEdit()->setAlignment(Qt::AlignCenter);
    // In the widget's own style sheet: the theme's sheet outranks setFont.
    Theme::set_own_font(history_, make_font("宋体", 28));
    layout->addWidget(history_);

    const auto choices = restore_choices(state_);
    for (const auto& t : choices.timestamps) history_->addItem(QString::fromStdString(t));
    history_->setCurrentIndex(choices.timestamps.empty() ? -1 : 0);
    history_->setEditText(QString::fromStdString(choices.preselected));

    auto* buttons = new QHBoxLayout;
    ok_ = new QPushButton("确定");
    cancel_ = new QPushButton("取消");
    buttons->addWidget(ok_);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    connect(ok_, &QPushButton::clicked, this, [this] { 确定_button(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { 取消_button(); });
}

void RestoreWindow::确定_button() {
    restore_snapshot(state_, dialogs_, history_->currentText().trimmed().toStdString());
    关闭_还原();
}

void RestoreWindow::取消_button() {
    关闭_还原();
}

void RestoreWindow::清空备份() {
    if (!empty_backups(state_, dialogs_)) return;
    history_->clear();
    history_->setEditText(QString());
}

void RestoreWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    if (!left_) {
        left_ = true;
        emit left();
    }
}

void RestoreWindow::关闭_还原() {
    close();
}

}  // namespace sendrilo
