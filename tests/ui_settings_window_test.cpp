// The settings window and the technique editor on the offscreen platform, opened through the
// start window's lifecycle.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QStyleOptionComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include "bank_testing.h"
#include "commands/dialogs.h"
#include "tests/test_doubles.h"
#include "ui/settings_window.h"
#include "ui/technique_editor_window.h"
#include "ui/theme.h"
#include "ui/window_lifecycle.h"
#include "ui_ink.h"
#include "ui_input.h"

using namespace sendrilo;
using sendrilo::testing::pick_from_list;

namespace {

// Drives the settings window and the technique editor with simulated input, then checks the
// widgets, the scripted dialogs and the data bank they share. The fixture loads this JSON into a
// fresh AppState for each test and builds a WindowLifecycle whose save callback is under the
// test's control. Tests normally open a window through the lifecycle, let queued events run, act
// on named fields, and read the bank directly to see what was stored. Expected values such as 5.5,
// 20 or "N:46.0" come from this JSON, so changing a number here means changing the assertions that
// quote it.
const char* kBank = R"j({
 "作物养分": {"花生": {"收获物": "荚果", "氮(N)": 5.5, "磷(P₂O₅)": 1.0, "钾(K₂O)": 2.5,
   "钙(Ca)": 2.0, "硫(S)": 0.3, "镁(Mg)": 0.6, "硼(B)": 0.005, "铁(Fe)": 0.05, "锌(Zn)": 0.004,
   "锰(Mn)": 0.003, "铜(Cu)": 0.001, "钼(Mo)": 0.0005, "氯(Cl)": 0.01,
   "固态肥": {"耕层厚度": 20, "土壤容重": 1.2, "根瘤菌供氮比": 0.0, "校正系数": 0.55,
              "钙肥利用率": 0.2, "氮肥利用率": 0.5, "磷肥利用率": 0.45, "钾肥利用率": 0.4},
   "液态肥": {"耕层厚度": 25, "土壤容重": 1.3, "根瘤菌供氮比": 0.1, "校正系数": 0.5,
              "钙肥利用率": 0.3, "氮肥利用率": 0.6, "磷肥利用率": 0.55, "钾肥利用率": 0.5}}},
 "肥料养分": {"百分比(%)": {"尿素": {"养分": {"N": 46.0}, "酸碱性": "中性"},
                             "硫酸钾": {"养分": {"K₂O": 50.0}, "酸碱性": "酸性"}},
              "克/升": {"液氮": {"养分": {"N": 300.0}, "酸碱性": "碱性"}}},
 "土壤养分": [], "临界养分": {},
 "施肥技术": {"花生": {"固态肥": "基肥\n", "水溶肥": "滴灌\n"}, "大豆": {"固态肥": "大豆基肥\n"}}})j";

// The save callback captures the fixture itself, so the lifecycle must not outlive the other
// members. It is declared last and therefore destroyed first, and TearDown drops it earlier still.
class SettingsWindowTest : public ::testing::Test {
  protected:
    AppState state;
    ScriptedDialogs dialogs;
    // Counts the attempts to save, failed ones included, because the callback increments it before
    // looking at the result.
    int saves = 0;
    // What the next save reports. Default-constructed it means success; a test assigns {false,
    // text} to make saving fail, and the value stays in force until it is assigned again.
    SaveResult next_save;
    std::unique_ptr<WindowLifecycle> lifecycle;

    void SetUp() override {
        // The bank must be filled before a window is built, since the fields take their texts from
        // it on creation.
        test_document(state) = Json::parse(kBank);
        state.back_path = "/tmp/OV_fold/SDR_dataBank";
        lifecycle = std::make_unique<WindowLifecycle>(
            DesktopContext{state, dialogs,
                           [this] {
                               ++saves;
                               // Only a successful save makes the current state the saved one,
                               // which turns changed() false. After a failed save the bank still
                               // counts as changed.
                               if (next_save) state.bank.saved(state.bank.state());
                               return next_save;
                           },
                           [](const std::string&) { return std::nullopt; }});
        install_settings_windows(*lifecycle);
        Theme::combostyle().use();
    }
    void TearDown() override {
        // Drops the lifecycle while the state and dialogs it was given still exist, then runs the
        // event queue so that leftovers do not reach the next test.
        lifecycle.reset();
        settle();
    }
    static void settle() {
        // Handling one event can queue others, for example a layout pass after a resize, hence
        // several rounds.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    SettingsWindowWidget& settings() {
        lifecycle->open_settings();
        settle();
        // The cast is unchecked and the result is dereferenced at once, so opening must have
        // produced a window. The reference is good only until the lifecycle lets that window go.
        return *static_cast<SettingsWindowWidget*>(lifecycle->settings_window());
    }
    TechniqueEditorWidget& editor() {
        lifecycle->open_technique_editor();
        settle();
        return *static_cast<TechniqueEditorWidget*>(lifecycle->technique_editor());
    }
    // Looks the crop up in the live document at each call, so an assertion sees what the handlers
    // have just stored.
    const Json& peanut() { return DataBankTesting::sections(state.bank)["作物养分"]["花生"]; }
    // The settings window, active so that the keys and the focus reach it.
    SettingsWindowWidget& active_settings() {
        SettingsWindowWidget& w = settings();
        w.activateWindow();
        // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        return w;
    }
    // Uses a real click, so the field gets focus the way a user gives it, and lets the resulting
    // events finish before the test types.
    static void click_into(QWidget* field) {
        QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
        settle();
    }
};

// Gives null when the named field is not a line edit. The tests dereference the result directly,
// so a name must match the kind of widget.
QLineEdit* entry(SettingsWindowWidget& w, const char* name) {
    return qobject_cast<QLineEdit*>(w.field(name));
}
QComboBox* combo(SettingsWindowWidget& w, const char* name) {
    return qobject_cast<QComboBox*>(w.field(name));
}

}  // namespace

// Builds the widget directly instead of through the lifecycle, so no show or resize can have
// filled the fields.
TEST_F(SettingsWindowTest, FieldsAreFilledRightAfterCreation) {
    // Before any show or resize event.
    SettingsWindowWidget w(*lifecycle);
    EXPECT_EQ(entry(w, "氮")->text(), "5.5");
    EXPECT_EQ(entry(w, "收获物")->text(), "荚果");
    // 20 is the depth stored for 固态肥; 液态肥 has 25. The window therefore starts on the solid form.
    EXPECT_EQ(entry(w, "耕层厚度")->text(), "20");
    // The two entries are 尿素 and 硫酸钾. 液氮 belongs to the other catalogue, 克/升, and must not be
    // listed here.
    EXPECT_EQ(combo(w, "肥料名")->count(), 2);
    EXPECT_EQ(entry(w, "肥料养分")->text(), "N:46.0");
    EXPECT_EQ(w.data_path_entry->text(), "/tmp/OV_fold/SDR_dataBank");
    // Filling the fields from the bank must not count as an edit, or merely opening the window
    // would leave something to save.
    EXPECT_FALSE(state.bank.changed());
}

TEST_F(SettingsWindowTest, LayoutFontsAndTitle) {
    SettingsWindowWidget& w = settings();
    EXPECT_EQ(w.windowTitle(), "设置：数据路径、作物需肥、计算系数、肥料与价格");
    EXPECT_EQ(saves, 0);
    auto* grid = qobject_cast<QGridLayout*>(w.coefficient_frame->layout());
    ASSERT_NE(grid, nullptr);
    // As drawn: no two fields or captions overlap, and each caption sits above its field.
    std::vector<std::pair<std::string, QRect>> drawn;
    // Each field is compared with those drawn before it, so one pass covers the pairs. geometry()
    // is relative to the parent widget, so the comparison relies on fields and captions sharing a
    // parent.
    for (const auto& f : settings_fields()) {
        const QRect field = w.field(f.name)->geometry();
        const QRect caption = w.caption(f.name)->geometry();
        EXPECT_LE(caption.bottom(), field.top()) << f.name;
        // This and the next check ask that caption and field overlap horizontally. Without them a
        // caption higher up but off to one side would pass.
        EXPECT_LT(caption.left(), field.right()) << f.name;
        EXPECT_GT(caption.right(), field.left()) << f.name;
        for (const auto& [other, rect] : drawn) {
            EXPECT_FALSE(rect.intersects(field)) << f.name << " / " << other;
            EXPECT_FALSE(rect.intersects(caption)) << f.name << " / " << other;
        }
        drawn.emplace_back(std::string(f.name), field);
        drawn.emplace_back(std::string(f.name) + " caption", caption);
        EXPECT_EQ(w.caption(f.name)->text().toStdString(), f.caption);
        EXPECT_EQ(w.field(f.name)->font().family(), "宋体") << f.name;
        // Smaller only where the field is too small for its text (ValuesAreReadWhole…).
        EXPECT_LE(w.field(f.name)->font().pointSize(), 16) << f.name;
        EXPECT_GE(w.field(f.name)->font().pointSize(), 7) << f.name;
        // Every field has a usable size in the window as opened.
        EXPECT_GT(w.field(f.name)->width(), 20) << f.name;
        EXPECT_GT(w.field(f.name)->height(), 15) << f.name;
    }
    // At 1000 x 600 each box reads its longest entry whole, in a smaller font where it is
    // narrow ("百分比(%)", the catalogue's names).
    const QSize opened = w.size();
    // Fonts and box widths depend on the window size, so the box check runs at a fixed size and
    // the opened size is put back afterwards.
    w.resize(1000, 600);
    settle();
    for (const auto& f : settings_fields()) {
        auto* box = qobject_cast<QComboBox*>(w.field(f.name));
        if (!box) continue;
        QStyleOptionComboBox opt;
        opt.initFrom(box);
        // initFrom() copies only general widget state such as the rectangle and the font metrics.
        // Editable has to be set by hand so that the style answers for an editable box.
        opt.editable = true;
        // The width left for text once the style has taken its share for frame and arrow, which is
        // less than the width of the box.
        const int room =
            box->style()
                ->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box)
                .width();
        for (int i = 0; i < box->count(); ++i)
            EXPECT_LE(box->lineEdit()->fontMetrics().horizontalAdvance(box->itemText(i)), room)
                << f.name << " " << box->itemText(i).toStdString();
    }
    w.resize(opened);
    settle();
    int row, column, rows, columns;
    // Finds the label's cell in the grid: row 4, starting at column 0 and spanning 8 columns. The
    // row span is fetched but not compared.
    grid->getItemPosition(grid->indexOf(w.收获物所需营养), &row, &column, &rows, &columns);
    EXPECT_EQ(std::tuple(row, column, columns), std::tuple(4, 0, 8));
    EXPECT_EQ(w.收获物所需营养->text(), "100㎏收获物所需营养");

    // A path longer than the entry can be scrolled into view.
    w.data_path_entry->setText(QString(300, QChar('x')));
    settle();
    // A scroll bar's maximum is above zero only when the content is wider than the visible part.
    EXPECT_GT(w.path_scroll->horizontalScrollBar()->maximum(), 0);
}

// The window as it opens at 150 % on 1280×800 (511×351 of 853×533): a value such as 0.0005
// is read whole, not cut to "0.000".
TEST_F(SettingsWindowTest, ValuesAreReadWholeInASmallWindow) {
    SettingsWindowWidget& w = settings();
    w.resize(511, 351);
    settle();
    // Counts the entries really examined. Boxes and empty entries are skipped, so without the
    // count the loop could pass having checked nothing.
    int read = 0;
    for (const auto& f : settings_fields()) {
        auto* entry = qobject_cast<QLineEdit*>(w.field(f.name));
        if (!entry || entry->text().isEmpty()) continue;
        EXPECT_TRUE(sendrilo::testing::shows_whole(entry, entry->text())) << f.name;
        ++read;
    }
    EXPECT_GT(read, 15);
}

TEST_F(SettingsWindowTest, KeyReleasesStoreAtOnceDefaultsComeWhenTheFieldIsLeftEmpty) {
    SettingsWindowWidget& w = active_settings();
    // Emptied with BackSpace, the field stays empty while the user types: what is typed is
    // what is stored.
    QLineEdit* 钙 = entry(w, "钙");
    click_into(钙);
    QTest::keyClick(钙, Qt::Key_End);
    // "2.0" needs three presses; the limit of 10 ends the loop if the field refuses to become
    // empty.
    for (int i = 0; i < 10 && !钙->text().isEmpty(); ++i) QTest::keyClick(钙, Qt::Key_Backspace);
    EXPECT_EQ(钙->text(), "");
    // An empty field stores nothing while it has the focus, so the bank keeps the old 2.0 until a
    // number is typed.
    EXPECT_EQ(peanut()["钙(Ca)"], Json(2.0));
    QTest::keyClicks(钙, "1.5");
    EXPECT_EQ(钙->text(), "1.5");
    EXPECT_EQ(peanut()["钙(Ca)"], Json(1.5));
    QLineEdit* 硼 = entry(w, "硼");
    click_into(硼);
    QTest::keyClick(硼, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(硼, Qt::Key_Backspace);
    EXPECT_EQ(硼->text(), "");
    QTest::keyClicks(硼, "0.01");
    EXPECT_EQ(peanut()["硼(B)"], Json(0.01));
    // Left empty, by Tab or by Return, a need takes its default.
    QTest::keyClick(硼, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(硼, Qt::Key_Backspace);
    QTest::keyClick(硼, Qt::Key_Tab);
    settle();
    // The default appears in the field as well as in the bank once Tab has moved the focus away.
    EXPECT_EQ(硼->text(), "0.0001");
    EXPECT_EQ(peanut()["硼(B)"], Json(0.0001));
    QLineEdit* 硫 = entry(w, "硫");
    click_into(硫);
    QTest::keyClick(硫, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(硫, Qt::Key_Backspace);
    QTest::keyClick(硫, Qt::Key_Return);
    // 钾 is 2.5 in the test bank, so the default follows another field's value, unlike the 0.0001
    // checked for 硼.
    EXPECT_EQ(peanut()["硫(S)"], Json(0.25));  // a tenth of 钾
    EXPECT_TRUE(dialogs.messages.empty());

    QLineEdit* rate = entry(w, "氮肥利用率");
    click_into(rate);
    QTest::keyClick(rate, Qt::Key_A, Qt::ControlModifier);
    // Typing over the selection gives "0" and then "0.", which reads as 0.0 and replaces the
    // stored 0.5. The following "7" makes it 0.7.
    QTest::keyClicks(rate, "0.");
    EXPECT_EQ(peanut()["固态肥"]["氮肥利用率"], Json(0.0));
    QTest::keyClicks(rate, "7");
    EXPECT_EQ(peanut()["固态肥"]["氮肥利用率"], Json(0.7));
    QTest::keyClick(rate, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(rate, "-");
    // A lone minus is not yet a number: it stays in the field for the user to continue, and the
    // bank keeps 0.7.
    EXPECT_EQ(rate->text(), "-");
    EXPECT_EQ(peanut()["固态肥"]["氮肥利用率"], Json(0.7));

    // Text that arrives without key presses (an input method, a paste) is stored as well.
    entry(w, "收获物")->selectAll();
    // insert() replaces the selection without any key event, so storing cannot depend on key
    // releases alone.
    entry(w, "收获物")->insert("花生果");
    EXPECT_EQ(peanut()["收获物"], "花生果");
    EXPECT_TRUE(state.bank.changed());
}

TEST_F(SettingsWindowTest, AValueOutsideItsRangeIsRefusedNamingTheRange) {
    SettingsWindowWidget& w = active_settings();
    QLineEdit* density = entry(w, "土壤容重");
    click_into(density);
    QTest::keyClick(density, Qt::Key_A, Qt::ControlModifier);
    // Neither "-" nor "-5" is stored while typing. The complaint comes only with Return, and the
    // field then goes back to 1.2.
    QTest::keyClicks(density, "-5");
    QTest::keyClick(density, Qt::Key_Return);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, "warning");
    // The message shows the number as it was read, -5.0, not the typed "-5".
    EXPECT_NE(dialogs.messages[0].text.find("“土壤容重”的值-5.0超出范围：应在0.8～2 g/cm³之间"),
              std::string::npos)
        << dialogs.messages[0].text;
    EXPECT_EQ(density->text(), "1.2");
    EXPECT_EQ(peanut()["固态肥"]["土壤容重"], Json(1.2));

    // The "1" typed on the way to 1e308 lay within the range; leaving the field puts back
    // what it held before.
    QLineEdit* share = entry(w, "根瘤菌供氮比");
    click_into(share);
    QTest::keyClick(share, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(share, "1e308");
    QTest::keyClick(share, Qt::Key_Tab);
    settle();
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_NE(dialogs.messages[1].text.find("应在0～1之间"), std::string::npos);
    // The value put back is the 0.0 held when the field was entered, not the 1 that was acceptable
    // for a moment during typing.
    EXPECT_EQ(share->text(), "0.0");
    EXPECT_EQ(peanut()["固态肥"]["根瘤菌供氮比"], Json(0.0));

    // A need below zero, and a field passed through untouched, which is no edit.
    QLineEdit* 钙 = entry(w, "钙");
    click_into(钙);
    QTest::keyClick(钙, Qt::Key_Home);
    // With the cursor at the start, the minus turns "2.0" into "-2.0".
    QTest::keyClicks(钙, "-");
    QTest::keyClick(钙, Qt::Key_Return);
    ASSERT_EQ(dialogs.messages.size(), 3u);
    EXPECT_EQ(peanut()["钙(Ca)"], Json(2.0));
    // The refusal has already restored the field, so leaving it now is no edit and must not bring
    // a fourth message.
    QTest::keyClick(钙, Qt::Key_Tab);
    settle();
    EXPECT_EQ(dialogs.messages.size(), 3u);
}

TEST_F(SettingsWindowTest, ContentTextsThatCannotBeAreRefused) {
    SettingsWindowWidget& w = active_settings();
    QLineEdit* content = entry(w, "肥料养分");
    // A reference into the document, so the later checks read the current content and not a copy
    // taken here.
    const Json& urea = DataBankTesting::sections(state.bank)["肥料养分"]["百分比(%)"]["尿素"];
    struct Case {
        const char* typed;
        const char* said;
    } refused[] = {{"N:150", "应在0～100%之间"}, {"abc", "可用的养分：N、P₂O₅、K₂O"}};
    // One text has a known nutrient with an impossible amount, the other names no nutrient at all.
    // Each must get its own explanation.
    for (const auto& c : refused) {
        click_into(content);
        QTest::keyClick(content, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(content, c.typed);
        QTest::keyClick(content, Qt::Key_Return);
        ASSERT_FALSE(dialogs.messages.empty()) << c.typed;
        EXPECT_NE(dialogs.messages.back().text.find(c.said), std::string::npos)
            << dialogs.messages.back().text;
        EXPECT_EQ(content->text(), "N:46.0");  // what is stored, not what was refused
        // Compares the whole object, so a refused text may not leave an extra nutrient behind
        // either.
        EXPECT_EQ(json_dump(urea["养分"]), json_dump(Json{{"N", 46.0}}));
    }
    const std::size_t said = dialogs.messages.size();
    QTest::keyClick(content, Qt::Key_A, Qt::ControlModifier);
    // Lower case and a plain 2 are accepted and turned into the bank's spelling: "k2o:5" is shown
    // and stored as K₂O with 5.0.
    QTest::keyClicks(content, "n:46,k2o:5");
    QTest::keyClick(content, Qt::Key_Return);
    EXPECT_EQ(dialogs.messages.size(), said);
    EXPECT_EQ(content->text(), "N:46.0,K₂O:5.0");
    EXPECT_EQ(urea["养分"]["K₂O"], Json(5.0));
}

TEST_F(SettingsWindowTest, FertilizerRowHandlers) {
    SettingsWindowWidget& w = settings();
    QComboBox* form = combo(w, "肥料形态");
    // Choosing the liquid form has to carry along the content type, the fertiliser list and the
    // coefficients, as the next three checks show.
    pick_from_list(form, form->itemText(1));
    EXPECT_EQ(combo(w, "养分含量类型")->currentText(), "克/升");
    EXPECT_EQ(combo(w, "肥料名")->currentText(), "液氮");
    EXPECT_EQ(entry(w, "耕层厚度")->text(), "25");

    QComboBox* name = combo(w, "肥料名");
    // A name missing from the list becomes a new fertiliser on Return: it is appended to the box,
    // stays selected and gets an entry in the current catalogue.
    name->setEditText("液钙");
    QTest::keyClick(name->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(name->itemText(name->count() - 1), "液钙");
    EXPECT_EQ(name->currentText(), "液钙");
    EXPECT_TRUE(test_document(state)["肥料养分"]["克/升"].contains("液钙"));

    QLineEdit* content = entry(w, "肥料养分");
    // Full-width colon and comma work like the ASCII ones, and the typed order is kept. 120 is
    // accepted here, in 克/升, although percentages stop at 100.
    content->setText("Ca：120，N:10");
    QTest::keyClick(content, Qt::Key_Return);
    EXPECT_EQ(content->text(), "Ca:120.0,N:10.0");

    QComboBox* acidity = combo(w, "酸碱性");
    // The acidity is stored under the fertiliser just added, so the choice must follow the current
    // name and catalogue.
    pick_from_list(acidity, acidity->itemText(1));
    EXPECT_EQ(test_document(state)["肥料养分"]["克/升"]["液钙"]["酸碱性"], "碱性");
}

TEST_F(SettingsWindowTest, PriceIsTypedAndStoredOnReturnWithItsUnit) {
    SettingsWindowWidget& w = settings();
    QLineEdit* price = entry(w, "单价");
    const Json& urea = DataBankTesting::sections(state.bank)["肥料养分"]["百分比(%)"]["尿素"];
    EXPECT_EQ(w.caption("单价")->text(), "单价(元/㎏)");

    QTest::mouseClick(price, Qt::LeftButton);
    QTest::keyClicks(price, "-2");
    QTest::keyClick(price, Qt::Key_Return);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, "warning");
    EXPECT_NE(dialogs.messages[0].text.find("“-2”"), std::string::npos);
    // A refused price must not create the key at all; an absent 单价 is what "no price" means in the
    // bank.
    EXPECT_FALSE(urea.contains("单价"));
    EXPECT_EQ(price->text(), "");  // what is stored: no price

    price->selectAll();
    QTest::keyClicks(price, "2.6");
    QTest::keyClick(price, Qt::Key_Return);
    EXPECT_EQ(urea["单价"], Json(2.6));
    EXPECT_EQ(price->text(), "2.6");
    EXPECT_TRUE(state.bank.changed());
    price->selectAll();
    QTest::keyClicks(price, "abc");
    QTest::keyClick(price, Qt::Key_Return);
    // Text that is not a number is replaced by the stored price, so the field and the bank agree
    // again.
    EXPECT_EQ(price->text(), "2.6");
    EXPECT_EQ(urea["单价"], Json(2.6));

    // Choosing the litre catalogue by keyboard shows its unit and its fertiliser's price.
    QComboBox* type = combo(w, "养分含量类型");
    QTest::mouseClick(type->lineEdit(), Qt::LeftButton);
    QTest::keyClick(type, Qt::Key_Down);
    settle();
    EXPECT_EQ(type->currentText(), "克/升");
    EXPECT_EQ(combo(w, "肥料名")->currentText(), "液氮");
    EXPECT_EQ(w.caption("单价")->text(), "单价(元/L)");
    // 液氮 has no price yet. The field must be cleared, or the 2.6 of 尿素 would seem to belong to it.
    EXPECT_EQ(price->text(), "");

    // The table of every price, from its button: a price typed there shows in the field at once.
    QTest::mouseClick(w.price_table_button, Qt::LeftButton);
    PriceTableWindow* table = w.price_table();
    ASSERT_TRUE(table && QTest::qWaitForWindowExposed(table));
    QTableView* view = table->table();
    // The search stops at the last row if the name is not found, so it cannot run past the model;
    // the price checks below would then fail.
    int row = 0;
    while (row + 1 < view->model()->rowCount() && view->model()->index(row, 0).data() != "液氮") ++row;
    // A plain index that is read again after both edits, so the test relies on the table keeping
    // its rows in place.
    const QModelIndex cell = view->model()->index(row, PriceTableModel::kPriceColumn);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    // The focus widget is looked up for each key, because the editor opened by the first key takes
    // the focus from the table.
    for (const char* key : {"4", ".", "5"})  // the first key opens the cell's editor
        QTest::keyClicks(QApplication::focusWidget(), key);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::qWait(20);
    EXPECT_EQ(DataBankTesting::sections(state.bank)["肥料养分"]["克/升"]["液氮"]["单价"], Json(4.5));
    EXPECT_EQ(price->text(), "4.5");
    // And the other way: a price typed in the field shows in the table.
    price->selectAll();
    QTest::keyClicks(price, "5");
    QTest::keyClick(price, Qt::Key_Return);
    QTest::qWait(20);
    // The table shows the stored number, so a typed "5" reads "5.0".
    EXPECT_EQ(cell.data().toString(), "5.0");
}

TEST_F(SettingsWindowTest, NewPathAnsweredNoRefreshesOnly) {
    SettingsWindowWidget& w = settings();
    entry(w, "耕层厚度")->setText("99");
    // The scripted reply to the question the button raises: no.
    dialogs.answers = {false};
    QTest::mouseClick(w.新路径, Qt::LeftButton);
    // The refresh fills the field from the bank, so the 99 gives way to the stored depth of the
    // solid form.
    EXPECT_EQ(entry(w, "耕层厚度")->text(), "20");
    EXPECT_EQ(state.back_path, "/tmp/OV_fold/SDR_dataBank");
    EXPECT_TRUE(state.bank.changed());
}

TEST_F(SettingsWindowTest, ClosingSavesAndAFailedSaveKeepsTheWindow) {
    SettingsWindowWidget& w = settings();
    next_save = SaveResult{false, "磁盘已满"};
    w.close();
    settle();
    EXPECT_EQ(saves, 1);
    EXPECT_NE(lifecycle->settings_window(), nullptr);
    ASSERT_FALSE(dialogs.messages.empty());
    // Closed without taking a way out: the window stays.
    EXPECT_EQ(dialogs.messages.back().kind, "report");
    // rfind with position 0 tests for a prefix: the report must open with the error text given by
    // the save.
    EXPECT_EQ(dialogs.messages.back().text.rfind("磁盘已满", 0), 0u);
    next_save = SaveResult{};
    // The window is fetched again from its owner. After this successful save the owner holds none,
    // and the earlier reference must not be used.
    lifecycle->settings_window()->close();
    settle();
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(lifecycle->settings_window(), nullptr);

    TechniqueEditorWidget& e = editor();
    // The failure has to be set again, since the successful result assigned above is still in
    // force.
    next_save = SaveResult{false, "磁盘已满"};
    e.close();
    settle();
    EXPECT_NE(lifecycle->technique_editor(), nullptr);
}

// "（未保存）" means a change not on disk: once a closing window has saved, no title keeps it.
TEST_F(SettingsWindowTest, TheUnsavedMarkGoesWithTheSaveOfAClosingWindow) {
    // Both windows are open on one bank. The price is changed in the settings window, yet the mark
    // is checked on the editor's title.
    TechniqueEditorWidget& e = editor();
    SettingsWindowWidget& w = settings();
    QLineEdit* price = entry(w, "单价");
    QTest::mouseClick(price, Qt::LeftButton);
    QTest::keyClicks(price, "2.6");
    QTest::keyClick(price, Qt::Key_Return);
    settle();
    ASSERT_TRUE(state.bank.changed());
    EXPECT_TRUE(e.windowTitle().endsWith(QStringLiteral("（未保存）"))) << e.windowTitle().toStdString();
    w.close();
    settle();
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(state.bank.changed());
    // Closing the settings window saved the bank, so the editor must drop its mark although
    // nothing was done in the editor itself.
    EXPECT_EQ(e.windowTitle(), "Ovrani软件");
}

TEST_F(SettingsWindowTest, MaximisingRecordsTheState) {
    SettingsWindowWidget& w = settings();
    w.showMaximized();
    settle();
    // Whether maximising takes effect depends on the platform, so the test is skipped where the
    // window does not report that state.
    if (!(w.windowState() & Qt::WindowMaximized)) GTEST_SKIP() << "no maximise here";
    EXPECT_EQ(state.window_state, "zoomed");
}

TEST_F(SettingsWindowTest, EditorStoresOnKeyReleaseAndShowsConfirmedCrops) {
    TechniqueEditorWidget& e = editor();
    EXPECT_EQ(e.windowTitle(), "Ovrani软件");
    EXPECT_EQ(e.fertilizer_label->text(), "花生固态肥施肥技术");
    // The bank keeps a trailing newline after the text; the editor shows the text without it.
    EXPECT_EQ(e.技术内容->toPlainText(), "基肥");
    // The former "水溶肥" text was moved when the crop was first shown.
    EXPECT_EQ(json_dump(test_document(state)["施肥技术"]["花生"]),
              json_dump(Json::parse(R"j({"固态肥": "基肥\n", "液态肥": "滴灌\n"})j")));
    // Moving the old key to 液态肥 alters the document but must not count as a user's change.
    EXPECT_FALSE(state.bank.changed());
    EXPECT_EQ(e.focusWidget(), e.技术内容);
    // Keys that edit nothing (the shortcut that opened the window is released here too).
    QTest::keyClick(e.技术内容, Qt::Key_End);
    QTest::keyClick(e.技术内容, Qt::Key_Alt);
    EXPECT_FALSE(state.bank.changed());

    e.技术内容->moveCursor(QTextCursor::End);
    QTest::keyClicks(e.技术内容, "P2O5");
    EXPECT_EQ(e.技术内容->toPlainText(), "基肥P2O5");
    // Only the stored text gets the subscripts and the newline. The editor keeps "P2O5" as typed,
    // so it is not rewritten under the cursor.
    EXPECT_EQ(test_document(state)["施肥技术"]["花生"]["固态肥"], "基肥P₂O₅\n");

    // A crop typed in the crop field is shown once confirmed; the peanut text stays.
    e.crop->lineEdit()->setText("大豆");
    QTest::keyClick(e.crop->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(e.技术内容->toPlainText(), "大豆基肥");
    EXPECT_EQ(e.fertilizer_label->text(), "大豆固态肥施肥技术");
    QTest::keyClicks(e.技术内容, "x");
    // The x typed after the switch must go to 大豆 alone; a stale crop name would show up as a
    // change to the peanut text.
    EXPECT_EQ(test_document(state)["施肥技术"]["花生"]["固态肥"], "基肥P₂O₅\n");
    EXPECT_EQ(test_document(state)["施肥技术"]["大豆"]["固态肥"], "大豆基肥x\n");

    pick_from_list(e.fertilizer, e.fertilizer->itemText(1));
    EXPECT_EQ(e.fertilizer_label->text(), "大豆液态肥施肥技术");
    // 大豆 has no liquid text, so the editor must be emptied instead of keeping the solid one.
    EXPECT_EQ(e.技术内容->toPlainText(), "");
}

TEST_F(SettingsWindowTest, EditorOffersTheKnownFormsAndStoresNoEmptyText) {
    TechniqueEditorWidget& e = editor();
    e.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&e));
    // Tab from the crop to the form box; typed letters find no form there.
    QTest::mouseClick(e.crop->lineEdit(), Qt::LeftButton);
    QTest::keyClick(e.crop->lineEdit(), Qt::Key_Tab);
    // Fatal on failure, because the letters typed next are meant for a form box that really has
    // the focus.
    ASSERT_EQ(QApplication::focusWidget(), e.fertilizer);
    QTest::keyClicks(e.fertilizer, "abc");
    QTest::keyClick(e.fertilizer, Qt::Key_Return);
    EXPECT_EQ(e.fertilizer->currentText(), "固态肥");
    // A box that cannot be edited has no line edit, so typing cannot invent a third form.
    EXPECT_EQ(e.fertilizer->lineEdit(), nullptr);

    // Emptying the text removes the technique rather than storing an empty one.
    QTest::mouseClick(e.技术内容->viewport(), Qt::LeftButton);
    QTest::keyClick(e.技术内容, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(e.技术内容, Qt::Key_Backspace);
    const Json& texts = DataBankTesting::sections(state.bank)["施肥技术"];
    EXPECT_FALSE(texts["花生"].contains("固态肥"));
    EXPECT_TRUE(state.bank.changed());
    // Walks through the crops and forms left in the bank: only the two known form names may
    // remain, and no text may be empty.
    for (const auto& [crop, forms] : texts.items())
        for (const auto& [form, text] : forms.items()) {
            EXPECT_TRUE(form == "固态肥" || form == "液态肥") << crop << " " << form;
            EXPECT_NE(text, "") << crop << " " << form;
        }
}

TEST_F(SettingsWindowTest, EditorFontsFollowTheFrameWidth) {
    TechniqueEditorWidget& e = editor();
    e.resize(860, 500);
    settle();
    const int w = e.frameTask->width();
    EXPECT_EQ(e.crop->font().pointSize(), skill_font_size(w));
    EXPECT_EQ(e.fertilizer_label->font().pointSize(), skill_font_size(w));
    EXPECT_EQ(e.crop->font().family(), "宋体");
    // The technique text keeps size 16 while the crop box and label take their size from the
    // frame's width.
    EXPECT_EQ(e.技术内容->font().pointSize(), 16);
    const int width_before = e.width();
    e.crop->setEditText(QString(40, QChar(u'花')));  // a long crop name does not widen it
    QTest::keyClick(e.crop->lineEdit(), Qt::Key_Return);
    settle();
    // The width is compared after the events have run, since a wider size hint would take effect
    // only in the layout pass.
    EXPECT_EQ(e.width(), width_before);
}

// Widgets need a QApplication before they are created, so this program has its own main, which
// builds one ahead of the tests and keeps it until they end. The platform is set first and only
// when the environment names none, so a run can still choose another.
int main(int argc, char** argv) {
    // Window tests never need a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
