#include "ui/bank_sync.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QWidget>

#include <algorithm>

#include "core/databank/startup.h"
#include "ui/qt_text.h"

namespace sendrilo {

namespace {

constexpr char kUndoWindow[] = "sendrilo_bank_undo";
// A text field takes Ctrl+Z for its own undo, which would bypass the bank's steps: the
// window's undo keys win there.
class UndoKeys : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::ShortcutOverride && widget &&
            widget->window()->property(kUndoWindow).toBool()) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
                key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Y)) {
                event->ignore();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

BankSync::BankSync(AppState& state, QObject* parent)
    : QObject(parent), state_(state), position_written_(state.current_record_index) {
    delay_.setSingleShot(true);
    delay_.setInterval(2000);
    connect(&delay_, &QTimer::timeout, this, [this] { start_write(); });
    retry_.setSingleShot(true);
    retry_.setInterval(15'000);
    connect(&retry_, &QTimer::timeout, this, [this] { start_write(); });
    // Moving to another record changes nothing in the bank: its position is looked at now and
    // then and written all the same, so that a restart after a kill shows the record last shown.
    position_check_.setInterval(2000);
    connect(&position_check_, &QTimer::timeout, this, [this] {
        if (position_due() && !writing_ && !delay_.isActive() && !retry_.isActive()) start_write();
    });
    position_check_.start();
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            [this] { idle(); });
    state_.bank.on_change = [this] { bank_changed(); };
    qApp->installEventFilter(new UndoKeys(this));
}

BankSync::~BankSync() {
    state_.bank.on_change = nullptr;
    if (writer_.joinable()) writer_.join();
}

void BankSync::bank_changed() {
    // The edits made while one event is handled are one step (unless a window groups them
    // longer). An edit call may hand out a part that its handler goes on filling while a
    // progress dialog runs the events, so the step is closed only once the program waits for
    // input again.
    settle_pending_ = true;
    delay_.start();
    update_status();
}

bool BankSync::position_due() const {
    return !state_.read_only && !state_.record_path.empty() &&
           state_.current_record_index != position_written_;
}

void BankSync::idle() {
    if (!settle_pending_) return;
    settle_pending_ = false;
    if (!state_.bank.step_grouped()) state_.bank.settle();
    update_status();
}

void BankSync::update_status() {
    if (status_pending_) return;
    status_pending_ = true;
    QTimer::singleShot(0, this, [this] {
        status_pending_ = false;
        emit status_changed();
    });
}

bool BankSync::unsaved() const {
    return state_.bank.changed();
}

QString BankSync::title_mark() const {
    return unsaved() ? QStringLiteral("（未保存）") : QString();
}

void BankSync::follow_title(QWidget& window, const QString& base) {
    QPointer<QWidget> w(&window);
    auto set = [this, w, base] {
        if (w) w->setWindowTitle(base + title_mark());
    };
    set();
    connect(this, &BankSync::status_changed, &window, set);
}

void BankSync::start_write() {
    if (writing_) return;  // once it is done, a change still waiting starts the next one
    bool bank_due = autosave_due(state_);
    if (bank_due && state_.bank.step_open() && !state_.bank.step_grouped()) {
        // A handler may still be filling what it changed: not before it is done (the position
        // may go ahead).
        delay_.start();
        bank_due = false;
    }
    if (!bank_due && !position_due()) return;
    // The bank as it stands, its rows shared rather than copied: the text is made on the
    // writer's thread a piece at a time, never whole in memory, while typing goes on here.
    auto content = bank_due ? std::make_shared<const BankContent>(state_.bank.content()) : nullptr;
    const std::uint64_t state = state_.bank.state();
    const long long position = state_.current_record_index;
    writing_ = true;
    if (writer_.joinable()) writer_.join();
    writer_ = std::thread([this, content = std::move(content), state, position,
                           path = state_.bank_path,
                           record_path = state_.record_path]() mutable {
        const bool bank = content != nullptr;
        const SaveResult r = bank ? write_data_bank(path, *content) : SaveResult{};
        content.reset();  // freed here, not while the other thread waits for this one to end
        // The record position goes with the bank, as at closing.
        const bool placed = r.ok && !record_path.empty() && write_record_position(record_path, position).ok;
        QMetaObject::invokeMethod(
            this,
            [this, state, path, r, bank, position, placed] {
                if (!writing_) return;  // taken by finish()
                if (placed) position_written_ = position;
                if (bank) {
                    if (r.ok) state_.bank_file = file_stamp(path);
                    written(state, r.ok, r.reason);
                } else {
                    // Only the position: the bank's saved state is not touched (a change may be
                    // waiting for its step to close).
                    writing_ = false;
                    if (writer_.joinable()) writer_.join();
                    if (state_.bank.changed()) delay_.start();
                }
                // A position that could not be written is tried again later, without a word:
                // the data themselves are safe.
                if (r.ok && !placed) retry_.start();
            },
            Qt::QueuedConnection);
    });
}

void BankSync::written(std::uint64_t state, bool ok, const std::string& reason) {
    if (!writing_) return;  // taken by finish()
    writing_ = false;
    if (writer_.joinable()) writer_.join();
    if (ok) {
        state_.bank.saved(state);
        const bool recovered = !failure_.empty();
        failure_.clear();
        if (recovered) emit save_recovered();
    } else {
        if (failure_ != reason) {
            failure_ = reason;
            if (!quiet_) emit save_failed(q(reason));
        }
        // Tried again later, also when nothing more is changed: the disk may have room again.
        retry_.start();
    }
    if (ok && state_.bank.changed()) delay_.start();
    update_status();
}

void BankSync::finish() {
    if (!writing_) return;
    if (writer_.joinable()) writer_.join();
    // The queued outcome is taken here; the queued call then finds nothing to do.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void BankSync::undo() {
    state_.bank.settle();
    if (state_.bank.undo()) emit refresh();
    update_status();
}

void BankSync::redo() {
    state_.bank.settle();
    if (state_.bank.redo()) emit refresh();
    update_status();
}

void BankSync::add_actions(QMenu* menu, QWidget& window) {
    auto* undo = new QAction(QStringLiteral("撤销"), &window);
    undo->setShortcuts({QKeySequence::Undo});
    auto* redo = new QAction(QStringLiteral("重做"), &window);
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y),
                        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    for (QAction* a : {undo, redo}) {
        a->setShortcutContext(Qt::WindowShortcut);
        window.addAction(a);
        if (menu) menu->addAction(a);
    }
    connect(undo, &QAction::triggered, this, [this] { this->undo(); });
    connect(redo, &QAction::triggered, this, [this] { this->redo(); });
    auto names = [this, undo, redo] {
        const std::string u = state_.bank.undo_name(), r = state_.bank.redo_name();
        undo->setText(q(u.empty() ? "撤销" : "撤销 " + u));
        redo->setText(q(r.empty() ? "重做" : "重做 " + r));
        undo->setEnabled(state_.bank.can_undo() || state_.bank.step_open());
        redo->setEnabled(state_.bank.can_redo());
    };
    names();
    connect(this, &BankSync::status_changed, undo, names);
    // Names as they are when the menu opens: a step being typed is named already.
    if (menu)
        connect(menu, &QMenu::aboutToShow, undo, [this, names] {
            if (!state_.bank.step_grouped()) state_.bank.settle();
            names();
        });
    window.setProperty(kUndoWindow, true);
}

}  // namespace sendrilo
