#pragma once
// Which windows are open and what opening and closing them does: the start window stays
// minimised while the work window, the settings window or the technique editor is open; each of
// those saves the data bank when it closes and brings back the window it was opened from (the
// start window, or the work window when opened from there). Every window opens
// in the state last recorded for the start window (or the settings window).

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "commands/dialogs.h"
#include "core/databank/app_state.h"
#include "core/databank/startup.h"
#include "ui/bank_sync.h"

namespace sendrilo {

// What the windows need from the rest of the program; the desktop program fills it with the real
// save and asset lookup, tests with their own.
struct DesktopContext {
    AppState& state;
    Dialogs& dialogs;
    std::function<SaveResult()> save;
    std::function<std::optional<std::filesystem::path>(const std::string&)> find_asset;
};

// The state word of a window: "normal", "zoomed" (maximised or full screen), "iconic" (minimised).
std::string state_word(const QWidget& window);
std::string state_word(Qt::WindowStates states);
// The state a window opens in: "normal" when the recorded word is part of "iconic" (so also
// "icon" and ""), otherwise the recorded word itself.
std::string opening_state(const std::string& window_state);
// Shows the window in the state named by the word; words other than "zoomed" mean normal.
void show_in_state(QWidget& window, const std::string& word);

// A window of `size` centred in `available` (the largest area the desktop gives a window).
QRect centred_geometry(const QRect& available, QSize size);
// Where a new window of `size` (its inside) goes: centred on `over` when given, else on the
// free area, never larger than the area nor beyond its top-left corner. `maximised` when `size`
// with a window frame does not fit: the window then opens maximised.
struct Placement {
    QRect geometry;
    bool maximised = false;
};
Placement window_placement(const QRect& available, QSize size, const QRect& over = {});
// Sizes and places `window` so; true when it is to open maximised. `over`: the window it
// belongs to, used when that is shown and not minimised; else the screen of `screen_of`.
bool place_window(QWidget& window, QSize size, const QWidget* over = nullptr,
                  const QWidget* screen_of = nullptr);
// The largest area the desktop gives a window on the window's screen.
QRect available_area(const QWidget* window = nullptr);

class WindowLifecycle : public QObject {
  public:
    explicit WindowLifecycle(DesktopContext context);
    ~WindowLifecycle() override;

    DesktopContext& context() { return context_; }
    // Automatic saves, the windows' "（未保存）" and undo.
    BankSync& bank_sync() { return *sync_; }

    // Hooks for the windows' contents. Without a settings or editor hook the menu command says
    // that the window is not available yet.
    std::function<void(QWidget& window)> build_work_window;
    std::function<QWidget*()> create_settings_window;
    std::function<QWidget*()> create_technique_editor;

    // Takes charge of the start window: its close button runs `close_start_window`.
    void set_start_window(QWidget* window);
    QWidget* start_window() const { return start_; }
    QWidget* work_window() const { return work_; }
    QWidget* settings_window() const { return settings_; }
    QWidget* technique_editor() const { return editor_; }

    // Opens the work window, or brings back the one already open.
    void open_work_window();
    void open_settings();
    void open_technique_editor();

    // The close handlers; false when the window stays open (its save failed).
    bool close_work_window();
    bool close_settings_window();
    bool close_technique_editor();
    bool close_start_window();

    // For the restore window: the work window goes without a save and a new one opens.
    void replace_work_window();
    // After a change of data folder (the changes saved before it): the open work window and
    // technique editor are built anew over the new folder's data; `keep_in_front` stays on top.
    void show_new_data_folder(QWidget* keep_in_front);

    // Records `window_state` from the window (the start window or the settings window).
    void record_window_state(const QWidget& window);

    // Title, icon and centred size of a new top-level window; true when the size did not fit the
    // screen and the window is to open maximised.
    bool prepare_window(QWidget& window, const QString& title, QSize size);
    QSize screen_fraction(double width_share, double height_share) const;
    QIcon window_icon();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    using Creator = std::function<QWidget*()>;
    void open_or_restore(QPointer<QWidget>& slot, QPointer<QWidget>& opener, const Creator& create,
                         const QString& title, QSize size, const char* missing_text);
    bool close_secondary(QPointer<QWidget>& slot, QPointer<QWidget>& opener);
    // Brings back the window a closed one was opened from (the work window), else the start
    // window: the next key goes where the user was.
    void return_to(QWidget* opener);
    bool start_window_may_close();
    void restore_start_window();
    void minimise_start_window();
    void watch(QWidget* window);
    void destroy(QPointer<QWidget>& slot);

    // Every save waits for an automatic one under way first.
    SaveResult save();
    // A save that failed while closing: offers saving into another folder or giving the
    // changes up, so that no folder keeps a window from closing. True when it may close.
    bool way_out_of_failed_save(const SaveResult& failed);

    DesktopContext context_;
    BankSync* sync_ = nullptr;
    QPointer<QWidget> start_;
    QPointer<QWidget> work_;
    QPointer<QWidget> settings_;
    QPointer<QWidget> editor_;
    // The window each was opened from, when not the start window.
    QPointer<QWidget> settings_opener_;
    QPointer<QWidget> editor_opener_;
    std::optional<QIcon> icon_;
    int opening_ = 0;
    struct Opening {
        explicit Opening(int& count) : count_(count) { ++count_; }
        ~Opening() { --count_; }
        int& count_;
    };
};

}  // namespace sendrilo
