/*
 * Opens, places and closes the work, settings and editor windows around one start window, which is
 * minimised while they open and shown again when there is no other window to return to. Close
 * events are caught by the event filter and led to the close methods, which save first and destroy
 * the window only if that succeeded or the user chose a way out. The start window's last state is
 * kept in the application state and decides how windows are shown. Each window is held in a
 * guarded pointer that is empty while the window does not exist.
 */
#include "ui/window_lifecycle.h"

#include "ui/keyboard_access.h"
#include "ui/qt_dialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace sendrilo {

namespace {

const QString kMainTitle = QStringLiteral("Ovrani软件");
const QString kSettingsTitle = QStringLiteral("设置：数据路径、作物需肥、计算系数、肥料与价格");

}  // namespace

// Minimised is tested first: a window minimised from maximised carries both flags and counts as
// "iconic".
std::string state_word(Qt::WindowStates states) {
    if (states & Qt::WindowMinimized) return "iconic";
    if (states & (Qt::WindowMaximized | Qt::WindowFullScreen)) return "zoomed";
    return "normal";
}

std::string state_word(const QWidget& window) {
    return state_word(window.windowState());
}

// The test asks whether the word is a part of "iconic", so an empty word also becomes "normal". No
// window is opened minimised; "zoomed" passes through.
std::string opening_state(const std::string& window_state) {
    if (std::string("iconic").find(window_state) != std::string::npos) return "normal";
    return window_state;
}

void show_in_state(QWidget& window, const std::string& word) {
    if (word == "zoomed") {
        window.setWindowState(Qt::WindowMaximized);
    } else {
        // Every word other than "zoomed" gives a normal window, and this also clears a minimised
        // flag.
        window.setWindowState(Qt::WindowNoState);
    }
    window.show();
    window.raise();
    window.activateWindow();
}

// A 1000x600 window in a free area of 1920x1040 gets the offset 460, 220. A size larger than the
// area gives a negative offset, which window_placement corrects.
QRect centred_geometry(const QRect& available, QSize size) {
    const int x = static_cast<int>((available.width() - size.width()) / 2.0);
    const int y = static_cast<int>((available.height() - size.height()) / 2.0);
    return QRect(available.topLeft() + QPoint(x, y), size);
}

Placement window_placement(const QRect& available, QSize size, const QRect& over) {
    // Room for the title bar and borders that the window manager adds.
    const QSize frame(16, 40);
    Placement p;
    // Measured with the frame: 1000x600 needs 1016x640. An area of 1024x640 holds it; one of
    // 800x600 does not, so the flag is set and the size below becomes 784x560.
    p.maximised = size.width() + frame.width() > available.width() ||
                  size.height() + frame.height() > available.height();
    size = size.boundedTo(available.size() - frame).expandedTo(QSize(100, 100));
    const QRect centre_on = over.isValid() ? over : available;
    QRect g = centred_geometry(centre_on, size);
    // Kept inside the free area with its frame (the position is the frame's), the title bar first.
    g.moveLeft(std::max(available.left(),
                        std::min(g.left(), available.right() + 1 - g.width() - frame.width())));
    // bottom() is one less than the edge, hence the + 1. With an area 600 high from 0 and a window
    // of 560, the centred top of 20 becomes 599 + 1 - 560 - 40 = 0. The outer max comes last, so
    // the upper edge wins when both cannot be kept.
    g.moveTop(std::max(available.top(),
                       std::min(g.top(), available.bottom() + 1 - g.height() - frame.height())));
    p.geometry = g;
    return p;
}

// Centres on `over` only while it can be seen; otherwise on the screen of `screen_of`. The result
// says that the window is too large for the area; maximising it is left to the caller.
bool place_window(QWidget& window, QSize size, const QWidget* over, const QWidget* screen_of) {
    const bool shown = over && over->isVisible() && !over->isMinimized();
    const Placement p =
        window_placement(available_area(shown ? over : screen_of), size,
                         shown ? QRect(over->mapToGlobal(QPoint(0, 0)), over->size()) : QRect());
    window.resize(p.geometry.size());
    window.move(p.geometry.topLeft());
    return p.maximised;
}

QRect available_area(const QWidget* window) {
    QScreen* screen =
        window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, a fixed area keeps the size calculations meaningful.
    return screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

WindowLifecycle::WindowLifecycle(DesktopContext context) : context_(std::move(context)) {
    install_keyboard_access();
    sync_ = new BankSync(context_.state, this);
    connect(sync_, &BankSync::save_failed, this, [this](const QString& reason) {
        context_.dialogs.error("自动保存", "数据未能自动保存：" + reason.toStdString() +
                                              "。更改仍在程序中，稍后会自动再试，关闭窗口时也会再次保存。");
    });
    connect(sync_, &BankSync::save_recovered, this, [this] {
        context_.dialogs.information("自动保存", "刚才未能保存的更改现已自动保存到 " +
                                                     context_.state.bank_path.string() + "。");
    });
}

SaveResult WindowLifecycle::save() {
    sync_->finish();
    // Without a save function a default result is returned, so callers that must know whether
    // anything was saved test context_.save themselves.
    SaveResult saved = context_.save ? context_.save() : SaveResult{};
    // Written here, not by the automatic save: the titles' mark follows at once.
    sync_->status_may_have_changed();
    // Saved, but not all of it (the record position): said, and the window goes on closing.
    if (saved && !saved.note.empty()) context_.dialogs.warning("提醒", saved.note);
    return saved;
}

// Nothing is saved here; that belongs to the close methods. The start window is not destroyed, as
// it is only referred to.
WindowLifecycle::~WindowLifecycle() {
    destroy(work_);
    destroy(settings_);
    destroy(editor_);
}

void WindowLifecycle::set_start_window(QWidget* window) {
    start_ = window;
    watch(window);
}

void WindowLifecycle::watch(QWidget* window) {
    window->installEventFilter(this);
}

// The file is looked for once. If it is missing, the empty icon is remembered and the search is
// not repeated.
QIcon WindowLifecycle::window_icon() {
    if (!icon_) {
        icon_ = QIcon();
        if (context_.find_asset) {
            if (auto file = context_.find_asset("tb.ico")) {
                icon_ = QIcon(to_qstring(*file));
            }
        }
    }
    return *icon_;
}

// Shares of the start window's screen: 0.6 and 0.4 of an area of 1000x800 give 600x320.
QSize WindowLifecycle::screen_fraction(double width_share, double height_share) const {
    const QRect area = available_area(start_);
    return QSize(static_cast<int>(width_share * area.width()),
                 static_cast<int>(height_share * area.height()));
}

bool WindowLifecycle::prepare_window(QWidget& window, const QString& title, QSize size) {
    sync_->follow_title(window, title);
    const QIcon icon = window_icon();
    if (!icon.isNull()) window.setWindowIcon(icon);
    // Like "WxH+X+Y": the size of the inside, the position of the frame.
    return place_window(window, size, nullptr, start_);
}

void WindowLifecycle::record_window_state(const QWidget& window) {
    // opening_ covers the time when a window is being built and its pointer is still empty.
    if (&window == start_ && (opening_ > 0 || work_ || settings_ || editor_)) {
        // The start window is kept minimised meanwhile. Minimising a maximised window passes
        // through the normal state on some desktops (X11 window managers), which must not be
        // taken for the user's choice.
        return;
    }
    context_.state.window_state = state_word(window);
}

void WindowLifecycle::minimise_start_window() {
    // The flag is added to the others, so a maximised start window stays marked as maximised.
    if (start_) start_->setWindowState(start_->windowState() | Qt::WindowMinimized);
}

void WindowLifecycle::restore_start_window() {
    if (start_) show_in_state(*start_, opening_state(context_.state.window_state));
}

void WindowLifecycle::open_work_window() {
    // A window being built may already run the event loop (a message box).
    Opening opening(opening_);
    minimise_start_window();
    bool too_large = false;
    if (!work_) {
        // A plain top-level window: the start window must be able to stay minimised on its own.
        auto* window = new QWidget;
        // Closing this window must not count towards ending the program; the start window's close
        // calls quit itself.
        window->setAttribute(Qt::WA_QuitOnClose, false);
        too_large = prepare_window(*window, kMainTitle, QSize(1000, 600));
        if (build_work_window) build_work_window(*window);
        watch(window);
        work_ = window;
    }
    // too_large is set only for a window just built; an existing one follows the remembered state.
    show_in_state(*work_, too_large ? "zoomed" : opening_state(context_.state.window_state));
    work_->setFocus(Qt::ActiveWindowFocusReason);
}

void WindowLifecycle::open_or_restore(QPointer<QWidget>& slot, QPointer<QWidget>& opener,
                                      const Creator& create, const QString& title, QSize size,
                                      const char* missing_text) {
    // A window that already exists needs no creator, it is only shown again.
    if (!slot && !create) {
        context_.dialogs.information("提醒", missing_text);
        return;
    }
    if (!slot) {
        // Asked before the start window is minimised and the new one shown, since both can change
        // the active window. Only the work window is remembered as opener; in other cases closing
        // leads back to the start window.
        QWidget* active = QApplication::activeWindow();
        opener = active && work_ && active->window() == work_.data() ? work_.data() : nullptr;
    }
    Opening opening(opening_);
    minimise_start_window();
    bool too_large = false;
    if (!slot) {
        QWidget* window = create();
        if (!window) {
            // No window came, so the minimising above is undone; otherwise the user would be left
            // without a visible window.
            restore_start_window();
            return;
        }
        window->setAttribute(Qt::WA_QuitOnClose, false);
        too_large = prepare_window(*window, title, size);
        watch(window);
        slot = window;
    }
    show_in_state(*slot, too_large ? "zoomed" : opening_state(context_.state.window_state));
}

void WindowLifecycle::open_settings() {
    open_or_restore(settings_, settings_opener_, create_settings_window, kSettingsTitle,
                    screen_fraction(0.6, 0.4), "设置窗口暂未提供。");
}

void WindowLifecycle::open_technique_editor() {
    open_or_restore(editor_, editor_opener_, create_technique_editor, kMainTitle,
                    screen_fraction(0.6, 0.6),
                    "施肥技术编辑窗口暂未提供。");
}

// The slot is emptied and the filter removed first, so events caused by hiding no longer reach the
// close handlers. Deletion is deferred because this can run inside the window's own close event,
// where deleting at once would destroy an object still in use.
void WindowLifecycle::destroy(QPointer<QWidget>& slot) {
    if (!slot) return;
    QWidget* window = slot;
    slot = nullptr;
    window->removeEventFilter(this);
    window->hide();
    window->deleteLater();
}

// Returns true when the window may close: the data was saved in another folder or the edits were
// given up. False keeps it open with its edits.
bool WindowLifecycle::way_out_of_failed_save(const SaveResult& failed) {
    Dialogs& dialogs = context_.dialogs;
    AppState& state = context_.state;
    // One box says it: an automatic save failing behind it would only say it again on top.
    // Once out, a failure is still pending only while the window stays.
    sync_->failure_said(failed.reason, true);
    // The destructor runs on every return, so the notice set above is ended on each path. It
    // passes an empty reason only if the user got out.
    struct Out {
        BankSync* sync;
        bool left = false;
        ~Out() { sync->failure_said(left ? std::string() : sync->failure(), false); }
    } out{sync_};
    // A cancelled folder choice, a failed save to the new folder or a "no" to the second question
    // brings the box back.
    for (;;) {
        const int choice = dialogs.report_with_actions(
            "数据未能保存",
            failed.reason +
                "\n\n本次的修改还没有保存，窗口暂不关闭。可以把数据另存到其他文件夹（以后就使用"
                "那个文件夹），或者放弃这些修改后关闭。",
            {"另存到其他文件夹", "放弃修改并关闭"});
        // The number is the action's place in the list above.
        if (choice == 0) {
            auto folder = dialogs.choose_folder("选择另存数据的文件夹（不含数据库的文件夹）",
                                                state.back_path_default.parent_path());
            if (!folder) continue;
            std::string note;
            if (SaveResult saved = save_in_other_folder(state, *folder, &note); !saved) {
                dialogs.error("错误", "未能另存：" + saved.reason);
                continue;
            }
            dialogs.information("另存数据", "数据已保存到 " + folder->string() +
                                                "，以后使用这个数据文件夹。" + note);
            out.left = true;
            return true;
        }
        if (choice == 1) {
            if (!dialogs.ask_yes_no("再次提醒", "放弃本次未保存的修改并关闭？这些修改将丢失，"
                                                "数据回到上次保存时的样子。"))
                continue;
            // The state goes back first, so that what is shown afresh is the restored data.
            discard_unsaved(state);
            sync_->show_afresh();
            out.left = true;
            return true;
        }
        // Neither action was chosen: nothing is changed and the window stays.
        return false;
    }
}

// True means the window is gone, also when there was none. If saving fails and the user finds no
// way out, slot and opener stay as they were. Without a save function the window closes unsaved.
bool WindowLifecycle::close_secondary(QPointer<QWidget>& slot, QPointer<QWidget>& opener) {
    if (!slot) return true;
    if (context_.save) {
        SaveResult saved = save();
        if (!saved && !way_out_of_failed_save(saved)) return false;
    }
    destroy(slot);
    return_to(opener);
    // Cleared so that a later opening does not return to an old opener.
    opener = nullptr;
    return true;
}

void WindowLifecycle::return_to(QWidget* opener) {
    // An opener destroyed meanwhile arrives here as null, because it was held in a guarded
    // pointer.
    if (!opener || opener->isHidden()) return restore_start_window();
    // Only the minimised flag is taken away, so a maximised opener comes back maximised.
    if (opener->isMinimized()) opener->setWindowState(opener->windowState() & ~Qt::WindowMinimized);
    opener->show();
    opener->raise();
    opener->activateWindow();
}

bool WindowLifecycle::close_work_window() {
    // The work window has no opener, so closing it leads back to the start window.
    QPointer<QWidget> none;
    return close_secondary(work_, none);
}
bool WindowLifecycle::close_settings_window() {
    return close_secondary(settings_, settings_opener_);
}
bool WindowLifecycle::close_technique_editor() {
    return close_secondary(editor_, editor_opener_);
}

bool WindowLifecycle::close_start_window() {
    if (!start_) return true;
    // The close event comes back here through the event filter.
    return start_->close();
}

// One save serves all open windows. When no other window is open, nothing is saved here.
bool WindowLifecycle::start_window_may_close() {
    // An edit still open in another window would be lost with the program: save it first.
    if ((work_ || settings_ || editor_) && context_.save) {
        SaveResult saved = save();
        if (!saved && !way_out_of_failed_save(saved)) return false;
    }
    destroy(work_);
    destroy(settings_);
    destroy(editor_);
    return true;
}

// Neither step saves: the old window goes as it is and a new one is built from the current state.
void WindowLifecycle::replace_work_window() {
    destroy(work_);
    open_work_window();
}

// The work window and the editor are built again only if open; the settings window is left as it
// is. Opening raises the new windows, so the one to stay in front is raised last.
void WindowLifecycle::show_new_data_folder(QWidget* keep_in_front) {
    if (work_) replace_work_window();
    if (editor_) {
        destroy(editor_);
        open_technique_editor();
    }
    if (keep_in_front) {
        keep_in_front->raise();
        keep_in_front->activateWindow();
    }
}

bool WindowLifecycle::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close) {
        // Every close goes through its handler, which decides whether the window may go.
        if (watched == start_) {
            if (!start_window_may_close()) {
                event->ignore();
                return true;
            }
            // Unwatched and forgotten before quit(), so a further close event of this window does
            // not go through saving again.
            start_->removeEventFilter(this);
            start_ = nullptr;
            QCoreApplication::quit();
            return false;  // the start window closes as usual
        }
        // The close itself is refused every time: destroy() removes the window if its handler
        // agrees, and otherwise it must stay open.
        event->ignore();
        if (watched == work_) {
            close_work_window();
        } else if (watched == settings_) {
            close_settings_window();
        } else if (watched == editor_) {
            close_technique_editor();
        } else {
            return false;
        }
        return true;
    }
    if (event->type() == QEvent::WindowStateChange && watched == start_) {
        // A maximise may be reported after the resize it causes; a minimise never counts.
        if (!(start_->windowState() & Qt::WindowMinimized)) record_window_state(*start_);
    }
    // Other events are only observed and go on to the window.
    return QObject::eventFilter(watched, event);
}

}  // namespace sendrilo
