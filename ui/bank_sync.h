#pragma once
// Keeps the data bank on disk and its undo steps in reach: a change (or a move to another
// record, whose position is written with the bank) is written a moment after the user stops (the bank's content taken on this thread, its rows shared; the text made and
// written on another), the windows' titles
// say "（未保存）" while one waits, and every window's "撤销"/"重做" name the step they take.
// One per run: it owns the bank's change callback.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>
#include <thread>

#include "core/databank/app_state.h"
#include "core/databank/startup.h"

class QAction;
class QMenu;
class QWidget;

namespace sendrilo {

class BankSync : public QObject {
    Q_OBJECT
  public:
    explicit BankSync(AppState& state, QObject* parent = nullptr);
    ~BankSync() override;

    // How long after the last change the bank is written.
    void set_delay(int milliseconds) { delay_.setInterval(milliseconds); }
    // How long after a failed automatic save it is tried again (room may have been made).
    void set_retry(int milliseconds) { retry_.setInterval(milliseconds); }
    // Waits for a write under way and takes its outcome: afterwards the bank's changed flag is
    // what is on disk. Before any other save.
    void finish();
    // A save made elsewhere (a window closing): the marks and titles are brought up to date.
    void status_may_have_changed() { update_status(); }
    // A change waits to be written.
    bool unsaved() const;
    // What a window's title ends with: "（未保存）" while a change waits.
    QString title_mark() const;
    // Sets `window`'s title to `base` and keeps the mark after it up to date.
    void follow_title(QWidget& window, const QString& base);

    // "撤销 …" and "重做 …" for a window's menu (when it has one), with Ctrl+Z, Ctrl+Y and
    // Ctrl+Shift+Z working anywhere in the window (also inside a text field).
    void add_actions(QMenu* menu, QWidget& window);
    void undo();
    void redo();
    // A window changed the bank in a way the others must show afresh (records added or removed).
    void show_afresh() { emit refresh(); }

    // The last automatic save failed: why; empty once one succeeds.
    const std::string& failure() const { return failure_; }
    // A window's own save failed and says so: the automatic saves say nothing of it meanwhile
    // (while `holding`), nor the same reason again; they still say when one succeeds.
    void failure_said(const std::string& reason, bool holding) {
        failure_ = reason;
        quiet_ = holding;
    }

  signals:
    // The bank changed under the windows (undo, redo, another window's list edit): each shows
    // it afresh.
    void refresh();
    // The saved state or the steps' names changed.
    void status_changed();
    // An automatic save failed (said once until one succeeds).
    void save_failed(const QString& reason);
    // An automatic save succeeded after one had failed.
    void save_recovered();

  private:
    void bank_changed();
    void idle();
    void start_write();
    void written(std::uint64_t state, bool ok, const std::string& reason);
    // The record shown differs from the position last written.
    bool position_due() const;
    void update_status();

    AppState& state_;
    QTimer delay_;
    QTimer retry_;
    QTimer position_check_;
    bool settle_pending_ = false;
    bool quiet_ = false;
    bool status_pending_ = false;
    std::thread writer_;
    bool writing_ = false;
    std::string failure_;
    long long position_written_ = 0;
};

}  // namespace sendrilo
