// Undo and redo from the work window, and the automatic save: driven with real keys and clicks.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "core/databank/startup.h"
#include "core/model/nutrient_text.h"
#include "small_disk.h"
#include "temp_folder.h"
#include "tests/test_doubles.h"
#include "ui/bank_sync.h"
#include "ui/work_window.h"
#include "ui_input.h"
#include "window_test_main.h"
#include "work_fixture.h"

using namespace sendrilo;
using sendrilo::testing::plot;
namespace fs = std::filesystem;

namespace {

constexpr char kChildHome[] = "SENDRILO_AUTOSAVE_CHILD_HOME";

Json county_bank() {
    Json bank = Json::object();
    bank["土壤养分"] = Json::array(
        {plot({"山东省", "临沂市", "沂南县", "界湖镇", "李湾村", "", "3"}, {{"磷", 30.0}}),
         plot({"河南省", "开封市", "杞县", "城关镇", "张庄", "南屯", "7"}, {{"磷", 8.0}})});
    bank["临界养分"] = Json{{"花生", sendrilo::testing::peanut_thresholds()}};
    return bank;
}

// A work window over `state` with undo, as the desktop builds it.
struct Desk {
    AppState& state;
    ScriptedDialogs dialogs;
    CapturingDocumentSink documents;
    BankSync sync;
    WorkWindowWidget win;

    explicit Desk(AppState& s, int save_delay_ms = 3'600'000)
        : state(s), sync(s), win(s, dialogs, documents) {
        sync.set_delay(save_delay_ms);
        win.attach(sync);
        sync.follow_title(win, "Ovrani软件");
        win.resize(1000, 600);
        win.show();
        win.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&win));
    }
    QLineEdit* field(const char* name) { return qobject_cast<QLineEdit*>(win.widget(name)); }
    // Click into the field, select all, type the text key by key, click out into 目标产量 (a
    // Tab's key release would already store into the next field).
    void type(const char* name, const QString& text, bool leave = true) {
        QLineEdit* e = field(name);
        QTest::mouseClick(e, Qt::LeftButton, {}, e->rect().center());
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        for (QChar c : text) {
            QTest::sendKeyEvent(QTest::Press, e, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, e, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        if (leave) {
            QWidget* out = qobject_cast<QComboBox*>(win.widget("目标产量"))->lineEdit();
            QTest::mouseClick(out, Qt::LeftButton, {}, out->rect().center());
        }
        QApplication::processEvents();
    }
    void keys(Qt::Key key, Qt::KeyboardModifiers mods) {
        QTest::keyClick(QApplication::focusWidget(), key, mods);
        QApplication::processEvents();
    }
    // The entry's text as a person sees it with the "编辑" menu open.
    QString menu_entry(int i) {
        QMenu* menu = nullptr;
        for (QAction* a : win.menu_bar()->actions())
            if (a->menu() && a->text().startsWith(QStringLiteral("编辑"))) menu = a->menu();
        if (!menu) return {};
        sendrilo::testing::click_menu(win.menu_bar(), "编辑");
        EXPECT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000));
        const QString text = menu->actions()[i]->text();
        QTest::keyClick(menu, Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, 2000));
        win.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&win));
        return text;
    }
    std::string bytes() const { return json_dump(state.bank.document()); }
};

TEST(Undo, FieldTypingAndRecordListStepBackToTheSameBytesByKeysAndMenu) {
    AppState state;
    state.bank.load(county_bank());
    Desk d(state);
    const std::string loaded = d.bytes();
    const QString shown = d.field("有效磷")->text();

    // Typing a word is one step, named by plot and field.
    d.type("有效磷", "12.5");
    const std::string typed = d.bytes();
    ASSERT_NE(typed, loaded);
    EXPECT_EQ(d.menu_entry(0), QStringLiteral("撤销 修改 李湾村 3 的有效磷"));
    EXPECT_TRUE(d.sync.unsaved());
    EXPECT_TRUE(d.win.windowTitle().endsWith(QStringLiteral("（未保存）")));

    d.keys(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(d.bytes(), loaded);
    EXPECT_EQ(d.field("有效磷")->text(), shown);  // the window shows it at once
    EXPECT_FALSE(d.sync.unsaved());
    EXPECT_EQ(d.menu_entry(1), QStringLiteral("重做 修改 李湾村 3 的有效磷"));
    d.keys(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(d.bytes(), typed);
    d.keys(Qt::Key_Z, Qt::ControlModifier);
    d.keys(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(d.bytes(), typed);

    // A new record is one step.
    QTest::mouseClick(d.win.button(QStringLiteral("新增")), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(state.bank.records()->size(), 3u);
    d.keys(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(d.bytes(), typed);

    // Ctrl+Z inside a field being typed in undoes the typing, not only the field's text.
    d.type("有效钾", "99", false);
    ASSERT_NE(d.bytes(), typed);
    d.keys(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(d.bytes(), typed);
    // What is typed next in the same field is a step of its own.
    d.type("有效钾", "77");
    d.keys(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(d.bytes(), typed);
}

TEST(Autosave, WrittenSoonAfterTypingWithoutASnapshot) {
    sendrilo::testing::TempFolder folder;
    AppState state;
    state.back_path = folder.path();
    state.bank_path = folder / "data_bank_施肥.txt";
    state.bank.load(county_bank());
    Desk d(state, 300);
    d.type("有效磷", "12.5");
    EXPECT_TRUE(d.win.windowTitle().endsWith(QStringLiteral("（未保存）")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.sync.unsaved(); }, 10'000));
    QApplication::processEvents();
    EXPECT_EQ(d.win.windowTitle(), QStringLiteral("Ovrani软件"));
    EXPECT_EQ(read_file(state.bank_path), d.bytes());
    EXPECT_FALSE(fs::exists(history_path(state)));  // the history is kept at closing

    // Read-only: nothing is written, the mark stays.
    state.read_only = true;
    d.type("有效磷", "13");
    QTest::qWait(600);
    EXPECT_TRUE(d.sync.unsaved());
    EXPECT_NE(read_file(state.bank_path), d.bytes());
}

// A move to another record is written on its own, and a change still being made (its step open)
// stays marked unsaved until it is written itself.
TEST(Autosave, TheRecordPositionIsWrittenAloneWithoutCountingAWaitingChangeAsSaved) {
    sendrilo::testing::TempFolder folder;
    AppState state;
    state.back_path = folder.path();
    state.bank_path = folder / "data_bank_施肥.txt";
    state.record_path = folder / "当前记录位置备份.txt";
    state.bank.load(county_bank());
    Desk d(state, 200);
    QTest::mouseClick(d.win.button(QStringLiteral("后一个")), Qt::LeftButton);
    ASSERT_EQ(state.current_record_index, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return read_file(state.record_path) == "[1]"; }, 10'000));
    EXPECT_FALSE(fs::exists(state.bank_path));  // nothing changed, nothing written

    // An edit whose step is not closed yet, then another move.
    state.bank.set_record_value(1, "磷", 9.5);
    QTest::mouseClick(d.win.button(QStringLiteral("前一个")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return read_file(state.record_path) == "[0]"; }, 10'000));
    EXPECT_TRUE(d.sync.unsaved());
}

// A save that failed for want of room is tried again and succeeds once room is made, without
// another change; the success is announced.
TEST(Autosave, AFailedSaveIsTriedAgainOnceThereIsRoom) {
    sendrilo::testing::SmallDisk disk(256 << 10);
    if (!disk.mounted()) GTEST_SKIP() << "no right to mount a small file system here";
    AppState state;
    state.back_path = disk.path();
    state.bank_path = disk / "data_bank_施肥.txt";
    state.bank.load(county_bank());
    Desk d(state, 200);
    d.sync.set_retry(300);
    QSignalSpy recovered(&d.sync, &BankSync::save_recovered);
    disk.fill_leaving(0);
    d.type("有效磷", "12.5");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.sync.failure().empty(); }, 10'000));
    EXPECT_NE(d.sync.failure().find("磁盘空间不足"), std::string::npos) << d.sync.failure();
    EXPECT_TRUE(d.sync.unsaved());

    fs::remove(disk / "filler-1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.sync.unsaved(); }, 10'000));
    EXPECT_EQ(read_file(state.bank_path), d.bytes());
    EXPECT_EQ(d.sync.failure(), "");
    EXPECT_EQ(recovered.count(), 1);
}

// The child of the next test: types a value, moves to the next record, says when both are on disk
// and waits to be killed.
TEST(AutosaveChild, TypesAndWaits) {
    const char* home = std::getenv(kChildHome);
    if (!home) GTEST_SKIP() << "run by Autosave.KilledAfterTheSavedMarkKeepsTheChange";
    AppState state;
    StartupOptions options;
    options.home = home;
    start_up(state, options);
    Desk d(state, 200);
    d.type("有效磷", "7.25");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.sync.unsaved(); }, 20'000));
    // Then only looks at the next record: nothing in the bank changes.
    QTest::mouseClick(d.win.button(QStringLiteral("后一个")), Qt::LeftButton);
    ASSERT_EQ(state.current_record_index, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return read_file(state.record_path) == "[1]"; }, 20'000));
    std::printf("SAVED\n");
    std::fflush(stdout);
    QTest::qWait(60'000);
}

TEST(Autosave, KilledAfterTheSavedMarkKeepsTheChange) {
    sendrilo::testing::TempFolder home;
    const fs::path data = app_folder(home.path());
    fs::create_directories(data);
    ASSERT_TRUE(write_file_atomic(data / "data_bank_施肥.txt", json_dump(county_bank())));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildHome, QString::fromStdString(home.path().string()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=AutosaveChild.TypesAndWaits"});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray out;
    while (!out.contains("SAVED\n") && child.state() == QProcess::Running)
        if (child.waitForReadyRead(30'000)) out += child.readAllStandardOutput();
    ASSERT_TRUE(out.contains("SAVED\n")) << out.toStdString();
    child.kill();  // SIGKILL: nothing runs on the way out
    child.waitForFinished();

    AppState again;
    StartupOptions options;
    options.home = home.path();
    start_up(again, options);
    ASSERT_TRUE(again.bank.records());
    EXPECT_EQ(value_text((*again.bank.records())[0]["磷"]), "7.25");
    EXPECT_EQ(again.current_record_index, 1);  // the record last looked at
}

}  // namespace

int main(int argc, char** argv) {
    return sendrilo::testing::run_window_tests(argc, argv);
}
