// The start window and the window lifecycle, on the offscreen platform.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <filesystem>
#include <map>

#include "bank_testing.h"
#include "commands/dialogs.h"
#include "tests/test_doubles.h"
#include "ui/peanut_outline.h"
#include "ui/qt_dialogs.h"
#include "ui/start_window.h"
#include "ui/theme.h"
#include "ui/window_lifecycle.h"
#include "ui/work_window.h"
#include "ui_input.h"

using namespace sendrilo;

namespace {

// Exercises the start window, the work window's life cycle, the theme and the peanut drawing
// through real Qt widgets and synthetic input. The fixture's open() wires an AppState, scripted
// dialogs and two callbacks into a DesktopContext, so a test steers saves and asset lookups by
// changing fixture fields. A typical test calls open(), acts, calls settle() and then reads the
// save count, the recorded dialogs and the lifecycle's windows. Theme::combostyle() is shared
// between tests, so two tests that set its fonts put them back at their end.
const std::filesystem::path kAssets = std::filesystem::path(SENDRILO_SOURCE_DIR) / "assets";

class StartWindowTest : public ::testing::Test {
  protected:
    AppState state;
    ScriptedDialogs dialogs;
    // Counts attempts, not successes: a refused save raises it too.
    int saves = 0;
    // Returned for each save until a test changes it. A default SaveResult lets the window close.
    SaveResult next_save;
    // Hides only the files under kAssets; an entry in other_assets is still found.
    bool with_assets = true;
    // Searched before the asset folder and without looking at the disk, so a test can name a file
    // that does not exist.
    std::map<std::string, std::filesystem::path> other_assets;
    std::unique_ptr<WindowLifecycle> lifecycle;
    std::unique_ptr<QMainWindow> start;

    void open(bool assets = true) {
        with_assets = assets;
        lifecycle = std::make_unique<WindowLifecycle>(DesktopContext{
            state,
            dialogs,
            [this] {
                ++saves;
                return next_save;
            },
            [this](const std::string& name) -> std::optional<std::filesystem::path> {
                if (other_assets.count(name)) return other_assets[name];
                auto file = kAssets / std::filesystem::u8path(name);
                if (!with_assets || !std::filesystem::exists(file)) return std::nullopt;
                return file;
            },
        });
        start = make_start_window(*lifecycle);
        show_in_state(*start, opening_state(state.window_state));
        settle();
    }

    // Some tests also call this midway to open a second time. The later call by the framework then
    // resets whatever exists; a reset of an empty pointer does nothing.
    void TearDown() override {
        lifecycle.reset();
        start.reset();
        settle();
    }

    // Several passes, because handling one event can post others, as when a state change leads to
    // a further window being shown. It does not wait for timers that are not yet due.
    static void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }

    StartWindowWidget& content() { return *static_cast<StartWindowWidget*>(start->centralWidget()); }

    // Saves go on failing until next_save is given a fresh SaveResult.
    void fail_saves(const std::string& reason) {
        next_save.ok = false;
        next_save.reason = reason;
    }

    // The window state is a set of flags and a window can be minimised and maximised at once, so a
    // single bit is tested instead of comparing the whole value.
    static bool minimised(const QWidget* w) { return w->windowState() & Qt::WindowMinimized; }
    static bool maximised(const QWidget* w) { return w->windowState() & Qt::WindowMaximized; }
};

// Besides "normal", only "zoomed" and "withdrawn" survive as recorded; both iconic words, the
// empty string and the unknown "con" open as normal.
TEST(WindowStateTest, StateRuleOpensIconicWordsNormal) {
    const std::map<std::string, std::string> cases{
        {"normal", "normal"}, {"zoomed", "zoomed"}, {"iconic", "normal"},       {"icon", "normal"},
        {"", "normal"},       {"con", "normal"},    {"withdrawn", "withdrawn"},
    };
    for (const auto& [recorded, opens] : cases) {
        EXPECT_EQ(opening_state(recorded), opens) << recorded;
    }
    EXPECT_EQ(state_word(Qt::WindowNoState), "normal");
    EXPECT_EQ(state_word(Qt::WindowMaximized), "zoomed");
    EXPECT_EQ(state_word(Qt::WindowMinimized), "iconic");
    // With both flags set the minimised one decides the word.
    EXPECT_EQ(state_word(Qt::WindowMinimized | Qt::WindowMaximized), "iconic");
}

// Half the spare room goes on each side: (1920 - 1000) / 2 = 460 and (1040 - 600) / 2 = 220. In
// the second case 401 / 2 truncates to 200 and 201 / 2 to 100, and the offset (10, 30) is added,
// giving (210, 130).
TEST(WindowStateTest, GeometryIsCentredInTheAvailableArea) {
    EXPECT_EQ(centred_geometry(QRect(0, 0, 1920, 1040), QSize(1000, 600)),
              QRect(460, 220, 1000, 600));
    // Odd differences truncate; the area's own offset is kept.
    EXPECT_EQ(centred_geometry(QRect(10, 30, 1001, 601), QSize(600, 400)),
              QRect(210, 130, 600, 400));
}

// A window never opens larger than the free area nor beyond it: at 150 % on a 1280 x 800 screen
// (853 x 533 free, less a panel) the 1000 x 600 work window opens maximised; centred on the
// window it belongs to where one is given.
TEST(WindowStateTest, AWindowOpensInsideTheFreeAreaAndMaximisedWhenTooLarge) {
    struct Case {
        QRect available;
        QSize size;
        QRect over;
        QRect geometry;
        bool maximised;
    };
    const Case cases[] = {
        {QRect(0, 0, 1920, 1040), QSize(1000, 600), {}, QRect(460, 220, 1000, 600), false},
        // The position is the frame's: frame and window fill the area.
        {QRect(0, 0, 853, 503), QSize(1000, 600), {}, QRect(0, 0, 837, 463), true},
        {QRect(0, 30, 1920, 1010), QSize(800, 500), QRect(100, 100, 1000, 600),
         QRect(200, 150, 800, 500), false},
        // Centred on a window near the edge: kept inside with its frame, the title bar first.
        {QRect(0, 0, 1280, 800), QSize(1000, 600), QRect(900, -50, 300, 200),
         QRect(264, 0, 1000, 600), false},
        {QRect(0, 0, 1000, 600), QSize(520, 440), QRect(100, 300, 600, 400),
         QRect(140, 120, 520, 440), false},
    };
    for (const auto& c : cases) {
        const Placement p = window_placement(c.available, c.size, c.over);
        EXPECT_EQ(p.geometry, c.geometry) << c.available.width();
        EXPECT_EQ(p.maximised, c.maximised) << c.available.width();
    }
}

TEST_F(StartWindowTest, StartWindowLayout) {
    open();
    EXPECT_EQ(start->windowTitle(), "Ovrani软件");
    EXPECT_FALSE(start->windowIcon().isNull());
    const QRect area = available_area(start.get());
    // The truncation by int() is part of the expected size, so it is repeated here for each side.
    EXPECT_EQ(start->size(), QSize(int(0.6 * area.width()), int(0.6 * area.height())));

    QStringList menu;
    // The texts still hold the & marks, so this pins the Alt keys of the commands as well as their
    // wording and order.
    for (QAction* a : content().mainmenubar->actions()) menu << a->text();
    EXPECT_EQ(menu, QStringList({"施肥技术(&T)", "设置(&S)", "关于(&A)", "帮助(&H)"}));
    EXPECT_EQ(content().软件名称->text(), "花生Sendrilo");
    EXPECT_EQ(content().button->text(), "打开功能窗口(&W)");
    // Two equal columns.
    EXPECT_LE(std::abs(content().canvas_1->width() - content().canvas_2->width()), 1);
}

TEST_F(StartWindowTest, TitleFontFollowsTheFrameWidth) {
    open();
    // The map is walked by ascending width, starting at 400, not in the order written.
    const std::map<int, int> sizes{{660, 19}, {400, 10}, {1000, 28}, {1320, 38}};
    for (const auto& [width, size] : sizes) {
        start->resize(width, 600);
        settle();
        // Stops the test if a minimum size or the platform kept the frame from taking the width,
        // since the font would then be checked against a width it was not computed for.
        ASSERT_EQ(content().frameTask->width(), width);
        EXPECT_EQ(content().软件名称->font().pointSize(), size) << width;
        EXPECT_TRUE(content().软件名称->font().bold());
    }
    // Too narrow for a size: the default size, never a size of 0.
    content().frame_resize(20);
    // pointSize() gives -1 for a font sized in pixels, so this also requires a size in points.
    EXPECT_GT(content().软件名称->font().pointSize(), 0);
}

TEST_F(StartWindowTest, WorkWindowOpensInTheRecordedStateAndClosingSaves) {
    open();
    start->showMaximized();
    settle();
    EXPECT_EQ(state.window_state, "zoomed");

    QTest::mouseClick(content().button, Qt::LeftButton);
    settle();
    QWidget* work = lifecycle->work_window();
    ASSERT_NE(work, nullptr);
    EXPECT_TRUE(minimised(start.get()));
    EXPECT_EQ(state.window_state, "zoomed") << "minimising must not change the recorded state";
    // Some window managers pass a maximised window through the normal state on its way to the
    // task bar; that is no choice of the user's.
    start->setWindowState(Qt::WindowNoState);
    settle();
    EXPECT_EQ(state.window_state, "zoomed");
    start->setWindowState(Qt::WindowMinimized);
    settle();
    EXPECT_TRUE(maximised(work));
    EXPECT_EQ(work->windowTitle(), "Ovrani软件");

    // One work window at a time: the button brings the open one back.
    work->showMinimized();
    lifecycle->open_work_window();
    settle();
    EXPECT_EQ(lifecycle->work_window(), work);
    EXPECT_FALSE(minimised(work));

    work->close();
    settle();
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(lifecycle->work_window(), nullptr);
    EXPECT_FALSE(minimised(start.get()));
    EXPECT_TRUE(maximised(start.get()));
}

TEST_F(StartWindowTest, WorkWindowInNormalStateHasItsCentredSize) {
    open();
    lifecycle->open_work_window();
    settle();
    QWidget* work = lifecycle->work_window();
    ASSERT_NE(work, nullptr);
    // Centred at 1000 x 600 where that fits; maximised, and inside the screen, where it does not
    // (the offscreen screen is 800 x 600).
    const QRect area = available_area(start.get());
    if (window_placement(area, QSize(1000, 600)).maximised) {
        EXPECT_TRUE(maximised(work));
        EXPECT_TRUE(area.contains(work->normalGeometry())) << area.width() << "x" << area.height();
    } else {
        EXPECT_FALSE(maximised(work));
        EXPECT_EQ(work->size(), QSize(1000, 600));
        EXPECT_EQ(work->pos(), centred_geometry(area, QSize(1000, 600)).topLeft());
    }
    EXPECT_FALSE(work->windowIcon().isNull());

    // The restore window replaces the work window without a save.
    int built = 0;
    lifecycle->build_work_window = [&built](QWidget&) { ++built; };
    lifecycle->replace_work_window();
    settle();
    EXPECT_EQ(built, 1);
    EXPECT_EQ(saves, 0);
    ASSERT_NE(lifecycle->work_window(), nullptr);
    EXPECT_TRUE(minimised(start.get()));

    ASSERT_TRUE(lifecycle->close_work_window());
    settle();
    EXPECT_FALSE(maximised(start.get()));
    EXPECT_FALSE(minimised(start.get()));
}

TEST_F(StartWindowTest, FailedSaveKeepsTheWindowOpen) {
    open();
    lifecycle->open_work_window();
    settle();
    QWidget* work = lifecycle->work_window();
    fail_saves("磁盘已满");

    work->close();
    settle();
    EXPECT_EQ(lifecycle->work_window(), work);
    EXPECT_TRUE(work->isVisible());
    EXPECT_TRUE(minimised(start.get()));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    // The ways out offered, none taken: the window stays.
    EXPECT_EQ(dialogs.messages[0].kind, "report");
    EXPECT_EQ(dialogs.messages[0].title, "数据未能保存");
    EXPECT_EQ(dialogs.messages[0].text.rfind("磁盘已满\n\n", 0), 0u);

    // Closing the program now must not lose the edit either.
    start->close();
    settle();
    EXPECT_TRUE(start->isVisible());
    EXPECT_EQ(lifecycle->work_window(), work);
    EXPECT_EQ(saves, 2);

    next_save = SaveResult{};
    work->close();
    settle();
    EXPECT_EQ(lifecycle->work_window(), nullptr);
    EXPECT_EQ(saves, 3);
}

TEST_F(StartWindowTest, ClosingTheStartWindowSavesOnlyWhenAnotherWindowIsOpen) {
    open();
    start->close();
    settle();
    EXPECT_EQ(saves, 0);
    EXPECT_FALSE(start->isVisible());

    TearDown();
    saves = 0;
    open();
    lifecycle->open_work_window();
    settle();
    QPointer<QWidget> work = lifecycle->work_window();
    start->close();
    settle();
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(start->isVisible());
    EXPECT_TRUE(work.isNull() || !work->isVisible());
}

TEST_F(StartWindowTest, SettingsAndEditorOpenOnceOrSayTheyAreMissing) {
    open();
    content().open_settings();
    content().open_technique_editor();
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[0].kind, "information");
    EXPECT_FALSE(minimised(start.get()));

    int created = 0;
    lifecycle->create_technique_editor = [&created] {
        ++created;
        return new QWidget;
    };
    content().open_technique_editor();
    settle();
    QWidget* editor = lifecycle->technique_editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(minimised(start.get()));
    EXPECT_EQ(editor->windowTitle(), "Ovrani软件");

    start->showNormal();  // the user brings the start window back by hand
    content().open_technique_editor();
    settle();
    EXPECT_EQ(created, 1);
    EXPECT_EQ(lifecycle->technique_editor(), editor);

    lifecycle->create_settings_window = [] { return new QWidget; };
    content().open_settings();
    settle();
    ASSERT_NE(lifecycle->settings_window(), nullptr);
    EXPECT_EQ(lifecycle->settings_window()->windowTitle(), "设置：数据路径、作物需肥、计算系数、肥料与价格");
    const QRect area = available_area(start.get());
    EXPECT_EQ(lifecycle->settings_window()->size(),
              QSize(int(0.6 * area.width()), int(0.4 * area.height())));

    EXPECT_TRUE(lifecycle->close_technique_editor());
    EXPECT_TRUE(lifecycle->close_settings_window());
    EXPECT_EQ(saves, 2);
}

// The prices and other settings are reached from the work window too, which stays open.
TEST_F(StartWindowTest, TheWorkWindowsMenuOpensTheSettings) {
    // The work window sets the theme's fonts by its width; the theme tests want them as they were.
    Theme& theme = Theme::combostyle();
    const QFont button_font = theme.font("TButton"), label_font = theme.font("TLabel");
    test_document(state) = Json{{"土壤养分", Json::array({Json{{"省", "山东省"}}})}};
    CapturingDocumentSink documents;
    open();
    lifecycle->build_work_window = [&](QWidget& window) {
        build_work_window(window, *lifecycle, documents);
    };
    lifecycle->create_settings_window = [] { return new QWidget; };
    lifecycle->open_work_window();
    settle();
    QWidget* work = lifecycle->work_window();
    ASSERT_NE(work, nullptr);
    auto* content = work->findChild<WorkWindowWidget*>();
    ASSERT_NE(content, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(work));
    sendrilo::testing::click_menu(content->menu_bar(), "设置");
    settle();
    QWidget* settings = lifecycle->settings_window();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(lifecycle->work_window(), work);
    ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
    // Closed as with its title bar's button: the work window it came from is in front again,
    // not the start window, so the next key goes there.
    settings->close();
    settle();
    EXPECT_EQ(lifecycle->settings_window(), nullptr);
    EXPECT_TRUE(minimised(start.get()));
    EXPECT_TRUE(QTest::qWaitForWindowActive(work));
    EXPECT_EQ(QApplication::activeWindow(), work);
    EXPECT_TRUE(lifecycle->close_work_window());
    theme.configure_font("TButton", button_font);
    theme.configure_font("TLabel", label_font);
}

TEST_F(StartWindowTest, AboutBoxAndHelpDocument) {
    open();
    content().show_about();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].title, "软件信息");
    const std::string& about = dialogs.messages[0].text;
    EXPECT_EQ(about.front(), '\n');
    for (const char* line : {"\n        软件名称：花生Sendrilo\n", "\n        简称：SDR\n",
                             "\n        版本号：V3.0"}) {
        EXPECT_NE(about.find(line), std::string::npos) << line;
    }

    // The help document is opened where it is found; missing, the command does nothing.
    const std::filesystem::path help = std::filesystem::u8path("/nowhere/花生Sendrilo帮助.docx");
    other_assets["花生Sendrilo帮助.docx"] = help;
    content().helptext();
    ASSERT_EQ(dialogs.opened.size(), 1u);
    EXPECT_EQ(dialogs.opened[0], help);
    EXPECT_EQ(dialogs.messages.size(), 1u);

    dialogs.open_succeeds = false;
    content().helptext();
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].kind, "error");
    EXPECT_EQ(dialogs.messages[1].title, "打开文件错误");

    other_assets.clear();
    with_assets = false;
    content().helptext();
    EXPECT_EQ(dialogs.opened.size(), 2u);
    EXPECT_EQ(dialogs.messages.size(), 2u);
}

TEST_F(StartWindowTest, CropPictureFillsItsCanvasAndMayBeMissing) {
    open();
    PictureCanvas* canvas = content().canvas_2;
    // One size is much wider than high and one much higher than wide. Both must be filled exactly,
    // so the picture is stretched and does not keep its proportions.
    for (QSize size : {QSize(576, 480), QSize(700, 300), QSize(400, 900)}) {
        canvas->canvas_show_picture(size.width(), size.height());
        EXPECT_EQ(canvas->shown().size(), size);
        EXPECT_EQ(canvas->shown_centre(), QPointF(size.width() / 2.0, size.height() / 2.0));
    }

    TearDown();
    open(false);
    // Fetched anew through content(), because canvas pointed into the window that TearDown
    // destroyed.
    EXPECT_TRUE(content().canvas_2->shown().isNull());
    EXPECT_TRUE(start->windowIcon().isNull());
}

TEST(PeanutOutlineTest, OutlineAndSlogansFollowTheCanvasWidth) {
    struct Case {
        double width;
        QPointF first, last;
        int big, small;
    };
    // 576 is the width at which the scale is 1. At 288 it is 0.5, so 100.1 becomes 50.05 and the
    // sizes 60 and 36 become 30 and 18.
    for (const Case& c : {Case{576, {100.1, 278.3}, {220, 333.3}, 60, 36},
                          Case{288, {50.05, 139.15}, {110, 166.65}, 30, 18}}) {
        PeanutCanvas canvas(nullptr);
        // The height is the same in both cases while the expected values halve, so the width alone
        // sets the scale.
        canvas.resize(int(c.width), 400);
        // Qt delivers the resize event of a hidden widget when it is shown, so the drawing is read
        // only after showing it and running the events.
        canvas.show();
        QApplication::processEvents();
        const PeanutDrawing& d = canvas.drawing();
        ASSERT_EQ(d.outline.size(), 69u);
        EXPECT_NEAR(d.outline.front().x(), c.first.x(), 1e-9);
        EXPECT_NEAR(d.outline.front().y(), c.first.y(), 1e-9);
        EXPECT_NEAR(d.outline.back().x(), c.last.x(), 1e-9);
        EXPECT_NEAR(d.outline.back().y(), c.last.y(), 1e-9);
        // Every point is the table's pair times 1.1, scaled by width / 576.
        const double n = c.width / 576;
        // For example 482 * 1.1 = 530.2 at full width and 265.1 at half.
        EXPECT_NEAR(d.outline[25].x(), 482 * 1.1 * n, 1e-9);  // point 26
        EXPECT_NEAR(d.outline[53].y(), 153 * 1.1 * n, 1e-9);  // point 54

        ASSERT_EQ(d.texts.size(), 3u);
        EXPECT_EQ(d.texts[0].text, "精准施肥");
        EXPECT_EQ(d.texts[0].point_size, c.big);
        EXPECT_EQ(d.texts[0].colour, QColor("gold"));
        // The slogans scale by n alone, without the factor 1.1 of the outline.
        EXPECT_EQ(d.texts[0].centre, QPointF(288 * n, 210 * n));
        EXPECT_EQ(d.texts[1].text, "提高单产，增加收入");
        EXPECT_EQ(d.texts[1].point_size, c.small);
        EXPECT_EQ(d.texts[1].centre, QPointF(288 * n, 50 * n));
        EXPECT_EQ(d.texts[2].text, "降低成本，减少污染");
        EXPECT_EQ(d.texts[2].point_size, c.small);
        EXPECT_EQ(d.texts[2].centre, QPointF(288 * n, 400 * n));
    }
    // Redrawing at a new width starts from the design points, not from the last drawing.
    PeanutCanvas canvas(nullptr);
    // Called without showing the widget. Scaling the previous drawing instead of the design points
    // would leave the first x at 50.05 after the second call.
    canvas.peanut_line_draw(288);
    canvas.peanut_line_draw(576);
    EXPECT_NEAR(canvas.drawing().outline.front().x(), 100.1, 1e-9);
}

TEST(PeanutOutlineTest, SmoothedLineRunsThroughTheSegmentMidpoints) {
    // QPainterPath keeps each quadratic piece as a cubic: move, then 3 elements per piece.
    auto piece_ends = [](const QPainterPath& path) {
        // Element 0 is the starting point. Each cubic adds two control points and an end point, so
        // the ends sit at 3, 6, 9 and so on.
        std::vector<QPointF> ends{path.elementAt(0)};
        for (int i = 3; i < path.elementCount(); i += 3) ends.push_back(path.elementAt(i));
        return ends;
    };
    const std::vector<QPointF> open{{0, 0}, {10, 0}, {10, 10}, {20, 10}};
    // The inner points act as control points: the first piece bends at (10, 0) and ends at (10,
    // 5), halfway to (10, 10); the second bends there and runs to the last point itself.
    EXPECT_EQ(piece_ends(smoothed_line(open)), (std::vector<QPointF>{{0, 0}, {10, 5}, {20, 10}}));
    // A closed line runs through the midpoints only and ends where it started.
    const std::vector<QPointF> closed{{0, 0}, {10, 0}, {10, 10}, {0, 0}};
    // Equal first and last points mark the line as closed. It starts at (5, 5), the middle of the
    // closing segment from (10, 10) to (0, 0), so even the first corner is rounded.
    EXPECT_EQ(piece_ends(smoothed_line(closed)),
              (std::vector<QPointF>{{5, 5}, {5, 0}, {10, 5}, {5, 5}}));
    // The peanut outline ends on its last point.
    const QPainterPath outline = smoothed_line(peanut_list());
    EXPECT_EQ(outline.pointAtPercent(0), peanut_list().front());
    EXPECT_EQ(outline.elementAt(outline.elementCount() - 1), peanut_list().back());
}

TEST(ThemeTest, StyleFontsChangeEveryWidgetUsingTheStyle) {
    Theme& theme = Theme::combostyle();
    theme.use();
    // Kept so that the end of the test can undo its changes; the values checked here are those set
    // by use().
    const QFont button_font = theme.font("TButton");
    EXPECT_EQ(button_font.family(), "黑体");
    EXPECT_EQ(button_font.pointSize(), 28);
    EXPECT_TRUE(button_font.bold());

    QWidget window;
    auto* button = new QPushButton("打开功能窗口", &window);
    auto* label = new QLabel("省", &window);
    auto* title = new QLabel("花生Sendrilo", &window);
    // title follows the style "title.TLabel", which nothing here configures, while own gets a font
    // directly. The change to "TLabel" below must reach the first and leave the second at 19.
    Theme::use_style(title, "title.TLabel");
    auto* own = new QLabel("花生Sendrilo", &window);
    Theme::set_own_font(own, make_font("微软雅黑", 19, true));
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(button->font().pointSize(), 28);
    EXPECT_TRUE(button->font().bold());

    theme.configure_font("TButton", make_font("微软雅黑", 12, true));
    theme.configure_font("TLabel", make_font("宋体", 8));
    QApplication::processEvents();
    EXPECT_EQ(button->font().pointSize(), 12);
    EXPECT_EQ(button->font().family(), "微软雅黑");
    EXPECT_EQ(label->font().pointSize(), 8);
    EXPECT_EQ(title->font().pointSize(), 8) << "a derived style takes its base's font";
    EXPECT_EQ(theme.font("title.TLabel").pointSize(), 8);
    EXPECT_EQ(own->font().pointSize(), 19) << "a font of its own outranks the style";

    // The state colours of the button style are in the sheet, pressed before hover.
    const QString sheet = theme.style_sheet();
    EXPECT_TRUE(sheet.contains(".QPushButton:pressed:!disabled { background-color: black; }"));
    // Of two matching rules of equal weight the later one wins in a Qt style sheet. A button
    // pressed with the mouse is hovered as well, so the red rule has to follow the blue one.
    EXPECT_LT(sheet.indexOf(".QPushButton:hover { color: blue; }"),
              sheet.indexOf(".QPushButton:pressed { color: red; }"));

    theme.configure_font("TButton", button_font);
    theme.configure_font("TLabel", QApplication::font());
}

TEST_F(StartWindowTest, KeyboardReachesTheButtonAndTheMenuBar) {
    open();
    start->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(start.get()));
    QMenuBar* bar = content().mainmenubar;
    const QList<QAction*> commands = bar->actions();
    for (QAction* a : commands)
        EXPECT_TRUE(a->text().contains(QRegularExpression("\\(&[A-Z]\\)$"))) << a->text().toStdString();
    lifecycle->create_settings_window = [] { return new QWidget; };

    // F10 takes the menu bar; the arrow keys walk it, Return runs the command.
    ASSERT_EQ(QApplication::focusWidget(), content().button);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
    EXPECT_EQ(bar->activeAction(), commands[0]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(bar->activeAction(), commands[1]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    ASSERT_NE(lifecycle->settings_window(), nullptr);
    EXPECT_TRUE(lifecycle->close_settings_window());
    settle();

    // A lone Alt takes it as well, and Escape gives the focus back.
    start->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(start.get()));
    content().button->setFocus();
    QTest::keyPress(content().button, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Alt);
    EXPECT_EQ(bar->activeAction(), commands[0]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(bar->activeAction(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), content().button);

    // Return presses the focused button, as Space does.
    QTest::keyClick(content().button, Qt::Key_Return);
    settle();
    EXPECT_NE(lifecycle->work_window(), nullptr);
}

// Right after a question is answered no window may be active for a moment (the window manager
// activates the next one later). The next question must still come over the work window, not
// bring up the minimised start window.
TEST(ClearDataQuestions, StayOverTheWorkWindow) {
    AppState state;
    test_document(state) = Json::object();
    test_document(state)["土壤养分"] = Json::array({Json{{"省", "山东省"}, {"氮", 45.0}}});
    QtDialogs dialogs;
    CapturingDocumentSink documents;
    auto owner = std::make_unique<WindowLifecycle>(
        DesktopContext{state, dialogs, [] { return SaveResult{}; },
                       [](const std::string&) -> std::optional<std::filesystem::path> {
                           return std::nullopt;
                       }});
    WindowLifecycle& lifecycle = *owner;
    lifecycle.build_work_window = [&](QWidget& window) {
        build_work_window(window, lifecycle, documents);
    };
    std::unique_ptr<QMainWindow> start = make_start_window(lifecycle);
    dialogs.set_fallback_parent(start.get());
    show_in_state(*start, "normal");
    QTest::mouseClick(static_cast<StartWindowWidget*>(start->centralWidget())->button, Qt::LeftButton);
    QApplication::processEvents();
    QWidget* work = lifecycle.work_window();
    ASSERT_NE(work, nullptr);
    ASSERT_TRUE(start->windowState() & Qt::WindowMinimized);

    std::vector<QWidget*> asked_over;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        asked_over.push_back(box->parentWidget() ? box->parentWidget()->window() : nullptr);
        QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        QApplication::setActiveWindow(nullptr);
    });
    answer.start(20);
    auto* bar = work->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    sendrilo::testing::click_menu(bar, "清空数据");
    answer.stop();
    ASSERT_EQ(asked_over.size(), 2u);
    EXPECT_EQ(asked_over[0], work);
    EXPECT_EQ(asked_over[1], work);
    EXPECT_TRUE(start->windowState() & Qt::WindowMinimized);
    EXPECT_EQ(test_document(state)["土壤养分"].size(), 1u);  // emptied, then one new record
    EXPECT_EQ(test_document(state)["土壤养分"][0]["省"], "");
    lifecycle.close_work_window();
    owner.reset();
    start.reset();
    QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    // Window tests never need a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Reads QT_QPA_PLATFORM in its constructor, so the variable has to be set before this line; a
    // value given from outside is kept. It must also exist before a test creates a widget.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
