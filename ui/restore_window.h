#pragma once
// The restore window: pick a snapshot of the backup history and bring it back.

#include <QWidget>

#include <atomic>
#include <thread>
#include <vector>

#include "commands/dialogs.h"
#include "commands/restore_commands.h"
#include "core/databank/app_state.h"

class QListWidget;
class QMenuBar;
class QPushButton;

namespace sendrilo {

class RestoreWindow : public QWidget {
    Q_OBJECT
  public:
    RestoreWindow(AppState& state, Dialogs& dialogs, QWidget* parent = nullptr);
    ~RestoreWindow() override;

    // Newest first, the newest selected.
    QListWidget* history_list() const { return history_; }
    QMenuBar* menu_bar() const { return menubar_; }
    QPushButton* ok_button() const { return ok_; }
    QPushButton* cancel_button() const { return cancel_; }

    void confirm();
    void cancel();
    void clear_backups();

  signals:
    // Emitted once, however the window is left (OK, cancel, closed): the work window is then
    // replaced by a new one.
    void left();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void close_window();
    // Reads every snapshot on a worker thread, those whose headers lack their record counts
    // first, each label updated as its count comes and a damaged one marked.
    void count_in_background();
    void stop_counting();
    // A damaged snapshot stays listed, marked, but cannot be chosen.
    void never_offer(int row);

    AppState& state_;
    Dialogs& dialogs_;
    std::vector<SnapshotChoice> choices_;
    QMenuBar* menubar_ = nullptr;
    QListWidget* history_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool left_ = false;
    std::thread counter_;
    std::atomic<bool> stop_{false};
};

}  // namespace sendrilo
