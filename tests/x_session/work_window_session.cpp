// The work window's main path under a real X server and window manager, driven by real X input
// (xdotool): open the work window from the start window, pick a province and a village from
// their lists, type a yield, press 精准配方, check the document; a batch over the village chosen in
// its dialog; a backup restored after its question. With a folder argument it takes
// a screenshot of the screen at 1000 x 600 and maximised after each step.
//
//   work_window_session <asset folder> [screenshot folder]      (exit 0 passed, 1 failed)

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "commands/dialogs.h"
#include "core/databank/startup.h"
#include "core/formula/formula_document.h"
#include "tests/test_doubles.h"
#include "ui/keyboard_access.h"
#include "ui/restore_window.h"
#include "ui/start_window.h"
#include "ui/window_lifecycle.h"
#include "ui/work_window.h"

using namespace sendrilo;
namespace fs = std::filesystem;

namespace {

int failures = 0;

void check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!ok) ++failures;
}

bool wait_for(const std::function<bool()>& condition, int ms = 5000) {
    return QTest::qWaitFor(condition, ms);
}

bool run(const QString& program, const QStringList& args) {
    return QProcess::execute(program, args) == 0;
}

// A real click of the X server at the widget's point.
void x_click(QWidget* widget, QPoint at) {
    // The X server counts device pixels (QT_SCALE_FACTOR).
    const QPointF g = QPointF(widget->mapToGlobal(at)) * widget->devicePixelRatioF();
    run("xdotool", {"mousemove", "--sync", QString::number(qRound(g.x())),
                    QString::number(qRound(g.y()))});
    QTest::qWait(100);
    run("xdotool", {"click", "1"});
    QTest::qWait(300);
}

void x_click(QWidget* widget) {
    x_click(widget, widget->rect().center());
}

QPoint arrow_of(QComboBox* box) {
    QStyleOptionComboBox opt;
    opt.initFrom(box);
    opt.editable = box->isEditable();
    opt.subControls = QStyle::SC_All;
    return box->style()
        ->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, box)
        .center();
}

// Opens the list with a click on the arrow and clicks the entry.
bool x_pick(QComboBox* box, const QString& entry) {
    const int row = box->findText(entry);
    if (row < 0) return false;
    x_click(box, arrow_of(box));
    QAbstractItemView* view = box->view();
    if (!wait_for([&] { return view->isVisible(); })) return false;
    const QModelIndex index = box->model()->index(row, box->modelColumn());
    view->scrollTo(index);
    QTest::qWait(100);
    x_click(view->viewport(), view->visualRect(index).center());
    return wait_for([&] { return !view->isVisible(); });
}

// A real click on a command of the menu bar.
void x_menu(QMenuBar* bar, const char* text) {
    for (QAction* a : bar->actions())
        if (without_access_key(a->text()) == QString::fromUtf8(text))
            x_click(bar, bar->actionGeometry(a).center());
}

class Screens {
  public:
    Screens(QString folder, QWidget* window) : folder_(std::move(folder)), window_(window) {}
    // The screen with the window at 1000 x 600, then maximised, then back.
    void take(const QString& step) {
        if (folder_.isEmpty()) return;
        shot(step + "-1000x600");
        run("wmctrl", {"-i", "-r", id(), "-b", "add,maximized_vert,maximized_horz"});
        wait_for([&] { return window_->isMaximized(); }, 3000);
        QTest::qWait(700);
        shot(step + "-maximised");
        run("wmctrl", {"-i", "-r", id(), "-b", "remove,maximized_vert,maximized_horz"});
        wait_for([&] { return !window_->isMaximized(); }, 3000);
        window_->resize(1000, 600);
        QTest::qWait(700);
    }

    // The screen as it is (a dialog open over the window).
    void still(const QString& step) {
        if (!folder_.isEmpty()) shot(step);
    }

  private:
    QString id() const { return QString::number(window_->winId()); }
    void shot(const QString& name) {
        QTest::qWait(300);
        run("import", {"-window", "root", folder_ + "/" + name + ".png"});
    }
    QString folder_;
    QWidget* window_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: work_window_session <asset folder> [screenshot folder]\n");
        return 2;
    }
    const QString shots = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QTemporaryDir home;

    AppState state;
    StartupOptions options;
    options.home = home.path().toStdString();
    options.working_folder = home.path().toStdString();
    options.asset_dirs = {fs::path(argv[1])};
    options.data_dir = fs::path(home.path().toStdString()) / "data";
    start_up(state, options);

    ScriptedDialogs dialogs;
    CapturingDocumentSink documents;
    WindowLifecycle lifecycle(DesktopContext{
        state, dialogs, [] { return SaveResult{}; },
        [&state](const std::string& name) { return find_asset(state, name); }});
    lifecycle.build_work_window = [&](QWidget& window) {
        build_work_window(window, lifecycle, documents);
    };
    std::unique_ptr<QMainWindow> start = make_start_window(lifecycle);
    start->show();
    check(QTest::qWaitForWindowExposed(start.get()), "the start window is shown");
    QTest::qWait(500);

    // The start window's button opens the work window.
    auto* start_content = start->findChild<StartWindowWidget*>();
    x_click(start_content->button);
    check(wait_for([&] { return lifecycle.work_window() && lifecycle.work_window()->isVisible(); }),
          "the button opens the work window");
    QWidget* window = lifecycle.work_window();
    if (!window) return 1;
    (void)QTest::qWaitForWindowExposed(window);
    QTest::qWait(500);
    // Its title bar on the screen: maximised where 1000 x 600 does not fit (150 % on a small
    // screen), else whole inside the free area.
    const QRect free_area = window->screen()->availableGeometry();
    check(window->isMaximized() || free_area.contains(window->frameGeometry()),
          "the work window opens inside the screen");
    if (window->isMaximized()) window->showNormal();
    window->resize(1000, 600);
    QTest::qWait(700);
    auto* work = window->findChild<WorkWindowWidget*>();
    Screens screens(shots, window);
    screens.take("1-work-window");

    auto* province = static_cast<QComboBox*>(work->widget("省"));
    auto* village = static_cast<QComboBox*>(work->widget("村"));
    const std::string counter_before = work->text("当前记录");

    // A province from its list.
    check(x_pick(province, "河南省"), "the list of 省 opens and 河南省 is clicked");
    check(work->text("省") == "河南省", "省 shows 河南省");
    check(work->text("当前记录") == "9(16)",
          "the first plot of 河南省 is shown (was " + counter_before + ", now " +
              work->text("当前记录") + ")");
    screens.take("2-province");

    // A village of that province.
    check(x_pick(village, "李湾村"), "the list of 村 opens and 李湾村 is clicked");
    check(work->text("当前记录") == "11(16)", "the first plot of 李湾村 is shown: " +
                                                 work->text("当前记录"));
    screens.take("3-village");

    // The yield typed with the keyboard.
    auto* yield = static_cast<QComboBox*>(work->widget("目标产量"));
    x_click(yield->lineEdit());
    run("xdotool", {"key", "--clearmodifiers", "ctrl+a"});
    run("xdotool", {"type", "--delay", "50", "520"});
    QTest::qWait(300);
    check(work->text("目标产量") == "520", "目标产量 shows the typed 520: " + work->text("目标产量"));
    screens.take("4-yield");

    // The formula button.
    x_click(work->button("精准配方"));
    check(wait_for([&] { return !documents.documents.empty(); }), "精准配方 hands a document over");
    for (const auto& m : dialogs.messages) check(false, "no message: " + m.title + " " + m.text);
    if (!documents.documents.empty()) {
        const FormulaDocument& d = documents.documents.back();
        check(d.目标产量 == 520.0, "the document's yield is 520");
        check(d.地点 == "河南省驻马店市正阳县熊寨镇李湾村一组1号地",
              "the document's location is the village's plot: " + d.地点);
        check(d.kind == FormulaKind::精准, "the document is the precise formula");
    }
    screens.take("5-formula");

    // The critical values: the window says so, and the menu names the way back.
    x_menu(work->menu_bar(), "临界值");
    check(work->title_label()->text().contains("正在显示和修改临界值"),
          "the window says that it shows the critical values");
    screens.still("5b-critical-values");
    x_menu(work->menu_bar(), "返回地块记录");
    check(!work->context().threshold, "返回地块记录 shows the plot again");

    // The batch over the shown plot's village, chosen in its dialog: a document for each plot the
    // dialog counted, and no record changes.
    const RecordTable records_before = *state.bank.records();
    QTemporaryDir batch_folder;
    dialogs.folders.push_back(fs::path(batch_folder.path().toStdString()));
    dialogs.messages.clear();
    QString village_scope;
    // The dialog is modal: it is answered from the event loop it runs, once it is up.
    std::function<void()> answer = [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->isVisible()) {
            QTimer::singleShot(200, answer);
            return;
        }
        QTest::qWait(500);
        screens.still("6-batch-dialog");
        for (QRadioButton* r : dialog->findChildren<QRadioButton*>())
            if (r->text().startsWith("本村")) {
                village_scope = r->text();
                x_click(r, QPoint(8, r->height() / 2));
            }
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == "精准配方") x_click(b);
    };
    QTimer::singleShot(200, answer);
    x_menu(work->menu_bar(), "批量配方");
    wait_for([&] { return !dialogs.messages.empty(); }, 20000);
    check(village_scope.startsWith("本村（李湾村）："), "the dialog offers the village: " +
                                                         village_scope.toStdString());
    int written = 0;
    for (const auto& e : fs::directory_iterator(batch_folder.path().toStdString()))
        written += e.path().extension() == ".docx";
    check(village_scope.contains(QString("：%1 个地块").arg(written)),
          "one document for each plot counted: " + std::to_string(written));
    check(*state.bank.records() == records_before, "the batch changed no record");

    // A backup, then the restore window: the newest first and selected, and a question naming
    // the snapshot and the current data before anything is replaced.
    x_menu(work->menu_bar(), "备份数据");
    dialogs.messages.clear();
    dialogs.answers = {true};
    x_menu(work->menu_bar(), "还原数据");
    RestoreWindow* restore = work->restore_window();
    check(restore && wait_for([&] { return restore->isVisible(); }), "the restore window opens");
    if (restore) {
        (void)QTest::qWaitForWindowExposed(restore);
        QTest::qWait(500);
        screens.still("7-restore-window");
        QListWidget* list = restore->history_list();
        check(list->currentRow() == 0 && list->count() >= 1 &&
                  list->item(0)->text().endsWith("（16 条记录）"),
              "the newest snapshot is selected with its records: " +
                  (list->count() ? list->item(0)->text().toStdString() : std::string()));
        x_click(restore->ok_button());
        wait_for([&] { return dialogs.messages.size() >= 2; });
        check(!dialogs.messages.empty() && dialogs.messages[0].kind == "question" &&
                  dialogs.messages[0].text.starts_with("将用 ") &&
                  dialogs.messages[0].text.ends_with("替换当前数据（16 条记录）？"),
              "the question names both: " +
                  (dialogs.messages.empty() ? std::string() : dialogs.messages[0].text));
        check(dialogs.messages.size() >= 2 && dialogs.messages[1].text.starts_with("已用 "),
              "the restore says what it did: " +
                  (dialogs.messages.size() < 2 ? std::string() : dialogs.messages[1].text));
        wait_for([&] { return lifecycle.work_window() && lifecycle.work_window() != window; });
    }

    lifecycle.close_work_window();
    std::printf("%s\n", failures ? "session FAILED" : "session passed");
    return failures ? 1 : 0;
}
