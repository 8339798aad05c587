// Moving the data folder from the settings window while the work window is open: the edits go
// to the old folder first, the lock moves with the folder, and the windows show the new data.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <optional>

#include "cli_running.h"
#include "small_disk.h"
#include "core/databank/data_lock.h"
#include "core/databank/startup.h"
#include "core/formula/formula_document.h"
#include "tests/test_doubles.h"
#include "ui/settings_window.h"
#include "ui/window_lifecycle.h"
#include "ui/work_window.h"
#include "work_fixture.h"

using namespace sendrilo;
using sendrilo::testing::plot;
using sendrilo::testing::quoted;
using sendrilo::testing::slurp;
using sendrilo::testing::spit;
namespace fs = std::filesystem;

namespace {

// Moves a running program from one data folder to another and checks the files, the lock and the
// windows afterwards. The fixture writes two folders, starts the state on the old one and opens
// the windows through a WindowLifecycle whose save step can be made to fail. A test types into the
// work window, calls switch_to, then reads back state.back_path and the saved banks. Who holds a
// folder is asked of a separate command-line process through its exit code.
Json bank_with(Json records) {
    Json bank = sendrilo::testing::seed_bank();
    bank["土壤养分"] = std::move(records);
    return bank;
}

class DataFolderSwitch : public ::testing::Test {
  protected:
    // Declared first because the two folder paths below are built from it, and members are
    // initialised in the order of declaration.
    const sendrilo::testing::TempFolder temp;
    const fs::path old_folder = temp / "旧数据";
    const fs::path new_folder = temp / "新数据";
    AppState state;
    ScriptedDialogs dialogs;
    CapturingDocumentSink documents;
    // While empty, the save step really saves; once set, its value is returned and nothing is
    // written.
    std::optional<SaveResult> failing_save;
    std::unique_ptr<WindowLifecycle> lifecycle;

    void SetUp() override {
        fs::create_directories(old_folder);
        fs::create_directories(new_folder);
        spit(old_folder / "data_bank_施肥.txt",
             json_dump(bank_with(Json::array({plot({"山东省", "临沂市", "沂南县", "界湖镇", "旧村"},
                                                   {{"有机质", 11.5}})}))));
        spit(new_folder / "data_bank_施肥.txt",
             json_dump(bank_with(Json::array(
                 {plot({"河南省", "开封市", "杞县", "城关镇", "新村", "", "1"}, {{"有机质", 21.5}}),
                  plot({"河南省", "开封市", "杞县", "城关镇", "新村", "", "2"},
                       {{"有机质", 22.5}})}))));
        spit(new_folder / "当前记录位置备份.txt", "[1]");
        // A desktop program started on the old folder, holding it.
        const fs::path home = temp / "home";
        fs::create_directories(app_folder(home));
        spit(app_folder(home) / "back_path.txt", old_folder.string());
        StartupOptions options;
        options.home = home;
        options.working_folder = temp.path();
        options.before_loading = [this](const fs::path& folder) {
            state.lock = DataFolderLock::try_lock(folder, kDesktopProgram).lock;
        };
        ASSERT_TRUE(start_up(state, options).warnings.empty());
        ASSERT_TRUE(state.lock);

        lifecycle = std::make_unique<WindowLifecycle>(DesktopContext{
            state, dialogs, [this] { return failing_save ? *failing_save : save_bank(state); },
            [](const std::string&) { return std::nullopt; }});
        install_settings_windows(*lifecycle);
        lifecycle->build_work_window = [this](QWidget& window) {
            build_work_window(window, *lifecycle, documents);
        };
        lifecycle->open_work_window();
        settle();
    }
    void TearDown() override {
        lifecycle.reset();
        settle();
    }
    static void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }

    WorkWindowWidget* work() {
        return lifecycle->work_window() ? lifecycle->work_window()->findChild<WorkWindowWidget*>()
                                        : nullptr;
    }
    QLineEdit* field(const char* name) {
        QWidget* w = work()->widget(name);
        if (auto* box = qobject_cast<QComboBox*>(w)) return box->lineEdit();
        return qobject_cast<QLineEdit*>(w);
    }
    void type(const char* name, const char* keys) {
        QWidget* window = lifecycle->work_window();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        QLineEdit* target = field(name);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(target, keys);
        settle();
    }
    // 设置 → "新路径" → "是" → the folder chosen.
    void switch_to(const fs::path& folder) {
        lifecycle->open_settings();
        settle();
        auto* settings = static_cast<SettingsWindowWidget*>(lifecycle->settings_window());
        dialogs.answers = {true};
        dialogs.folders = {folder};
        QTest::mouseClick(settings->新路径, Qt::LeftButton);
        settle();
    }
    // The command line's price command on `folder`, not waiting for it.
    int price_on(const fs::path& folder) {
        const std::string cmd = "cd " + quoted(temp.path().string()) + " && HOME=" +
                                quoted(temp.path().string()) + " " + quoted(SENDRILO_CLI) +
                                " --data-dir " + quoted(folder.string()) +
                                " --wait 0 price 尿素 3.3 >/dev/null 2>&1 </dev/null";
        const int raw = std::system(cmd.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    Json saved_records(const fs::path& folder) {
        return json_parse(slurp(folder / "data_bank_施肥.txt")).value_or(Json())["土壤养分"];
    }
};

TEST_F(DataFolderSwitch, EditsGoToTheOldFolderAndTheLockAndWindowsMoveToTheNew) {
    type("有机质", "99.9");
    switch_to(new_folder);

    EXPECT_EQ(saved_records(old_folder)[0]["有机质"], 99.9);
    EXPECT_EQ(state.back_path, new_folder);
    EXPECT_EQ(slurp(app_folder(temp / "home") / "back_path.txt"), new_folder.string());
    // The work window now shows the new folder's records, at that folder's own position.
    ASSERT_NE(work(), nullptr);
    EXPECT_EQ(field("有机质")->text(), "22.5");
    EXPECT_EQ(field("地块")->text(), "2");

    EXPECT_EQ(price_on(new_folder), 3);  // held by the desktop program
    EXPECT_EQ(price_on(old_folder), 0);  // released
    EXPECT_EQ(saved_records(old_folder)[0]["有机质"], 99.9);
}

// An empty folder takes the data bank at the switch: the next start finds the user's records
// there, not the demonstration ones, even when nothing changed after the switch.
TEST_F(DataFolderSwitch, AnEmptyFolderHoldsTheDataBankAtOnce) {
    const fs::path empty = temp / "空文件夹";
    fs::create_directories(empty);
    type("有机质", "66.5");
    switch_to(empty);
    EXPECT_EQ(state.back_path, empty);
    EXPECT_EQ(saved_records(empty), saved_records(old_folder));
    EXPECT_EQ(saved_records(empty)[0]["有机质"], 66.5);
    EXPECT_EQ(slurp(empty / "当前记录位置备份.txt"), "[0]");
    lifecycle.reset();
    settle();

    AppState next;
    StartupOptions options;
    options.home = temp / "home";
    options.working_folder = temp.path();
    ASSERT_TRUE(start_up(next, options).warnings.empty());
    EXPECT_EQ(next.back_path, empty);
    EXPECT_EQ(test_document(next)["土壤养分"], saved_records(old_folder));
}

// A data folder that turned read-only keeps no window from closing: the data can be saved into
// another folder (one without a data bank), or the changes given up after a second question.
TEST_F(DataFolderSwitch, AReadOnlyFolderOffersSavingElsewhereOrGivingTheChangesUp) {
    for (const bool elsewhere : {true, false}) {
        SCOPED_TRACE(elsewhere ? "saved elsewhere" : "given up");
        sendrilo::testing::SmallDisk disk(1 << 20);
        if (!disk.mounted()) GTEST_SKIP() << "no right to mount a small file system here";
        const fs::path stuck = disk / "数据";
        fs::create_directories(stuck);
        switch_to(stuck);
        ASSERT_EQ(state.back_path, stuck);
        const std::string on_disk = slurp(stuck / "data_bank_施肥.txt");
        // As on a medium that was read-only from the start: no lock can be held there.
        state.lock.reset();
        ASSERT_TRUE(disk.make_read_only());
        type("有机质", "55.5");

        // Closed without an answer, the window stays and the edit with it.
        dialogs.messages.clear();
        QWidget* window = lifecycle->work_window();
        window->close();
        settle();
        ASSERT_EQ(lifecycle->work_window(), window);
        ASSERT_FALSE(dialogs.messages.empty());
        EXPECT_EQ(dialogs.messages.back().kind, "report");
        EXPECT_NE(dialogs.messages.back().text.find("磁盘为只读"), std::string::npos)
            << dialogs.messages.back().text;
        // The automatic saves fail behind it too, and say no more of it.
        lifecycle->bank_sync().set_delay(5);
        lifecycle->bank_sync().set_retry(5);
        const std::size_t said = dialogs.messages.size();
        QTest::qWait(200);
        for (std::size_t i = said; i < dialogs.messages.size(); ++i)
            EXPECT_NE(dialogs.messages[i].title, "自动保存") << dialogs.messages[i].text;

        const fs::path other = temp / (elsewhere ? "另存" : "不用");
        fs::create_directories(other);
        if (elsewhere) {
            // A folder that holds a data bank is refused; an empty one takes the data.
            dialogs.actions = {0, 0};
            dialogs.folders = {new_folder, other};
        } else {
            dialogs.actions = {1};
            dialogs.answers = {true};
        }
        window->close();
        settle();
        EXPECT_EQ(lifecycle->work_window(), nullptr);
        EXPECT_FALSE(state.bank.changed());
        EXPECT_EQ(slurp(stuck / "data_bank_施肥.txt"), on_disk);
        if (elsewhere) {
            EXPECT_EQ(state.back_path, other);
            EXPECT_EQ(saved_records(other)[0]["有机质"], 55.5);
            EXPECT_EQ(slurp(app_folder(temp / "home") / "back_path.txt"), other.string());
            EXPECT_EQ(saved_records(new_folder).size(), 2u);  // left alone
            EXPECT_EQ(price_on(other), 3);                     // held by the desktop program
        } else {
            EXPECT_EQ(state.back_path, stuck);
            EXPECT_EQ(json_dump(test_document(state)), on_disk);
            EXPECT_FALSE(fs::exists(other / "data_bank_施肥.txt"));
        }
        // The program goes on as usual.
        lifecycle->open_work_window();
        settle();
        ASSERT_NE(work(), nullptr);
        EXPECT_NE(field("有机质")->text(), "");
        switch_to(old_folder);
        if (lifecycle->settings_window()) lifecycle->settings_window()->close();
        settle();
    }
}

// Only the record position cannot be written: the data bank is saved, the window closes, and
// the note says what was not saved (no question as if nothing were).
TEST_F(DataFolderSwitch, AFailedRecordPositionDoesNotHoldTheWindow) {
    fs::remove(state.record_path);
    fs::create_directories(state.record_path);
    type("有机质", "44.5");
    dialogs.messages.clear();
    lifecycle->work_window()->close();
    settle();
    EXPECT_EQ(lifecycle->work_window(), nullptr);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, "warning");
    EXPECT_TRUE(dialogs.messages[0].text.starts_with("数据库已保存，但当前记录位置未能保存"))
        << dialogs.messages[0].text;
    EXPECT_EQ(saved_records(state.back_path)[0]["有机质"], 44.5);
}

TEST_F(DataFolderSwitch, ASwitchThatCannotBeMadeKeepsEverythingAsItWas) {
    const fs::path held = temp / "别人的数据";
    fs::create_directories(held);
    auto other = DataFolderLock::try_lock(held, "甲程序");
    ASSERT_TRUE(other.lock);
    sendrilo::testing::SmallDisk disk(1 << 20);
    const bool mounted = disk.mounted() && disk.make_read_only();
    struct Case {
        const char* what;
        fs::path folder;
        std::optional<SaveResult> save;
        const char* said;
    } cases[] = {
        {"held by another program", held, std::nullopt, "甲程序"},
        {"a folder that cannot be written", mounted ? disk.path() : held, std::nullopt,
         mounted ? "新路径无法写入" : "甲程序"},
        {"the old folder cannot be saved", new_folder,
         SaveResult::failure("磁盘空间不足，data_bank_施肥.txt 未保存"), "磁盘空间不足"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkWindowWidget* before = work();
        type("有机质", "77.5");
        failing_save = c.save;
        switch_to(c.folder);
        ASSERT_FALSE(dialogs.messages.empty());
        EXPECT_EQ(dialogs.messages.back().kind, "error");
        EXPECT_NE(dialogs.messages.back().text.find(c.said), std::string::npos)
            << dialogs.messages.back().text;
        EXPECT_EQ(state.back_path, old_folder);
        EXPECT_EQ(work(), before);
        EXPECT_EQ(field("有机质")->text(), "77.5");
        EXPECT_EQ(test_document(state)["土壤养分"][0]["有机质"], 77.5);
        EXPECT_EQ(price_on(old_folder), 3);  // still held here
        EXPECT_TRUE(DataFolderLock::try_lock(new_folder, "test").lock);  // never taken
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Set before QApplication is constructed, which is when Qt chooses its platform; a value
    // already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
