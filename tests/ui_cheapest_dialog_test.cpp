// "省钱配方" in the work window, driven as a person does: the button, the kind, "采用" or "取消";
// and the choice it adopts is the command line's for the same plot.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>

#include "bank_testing.h"
#include "cli_running.h"
#include "core/formula/fertilizer_cost.h"
#include "core/formula/fertilizer_price.h"
#include "core/formula/formula_summary.h"
#include "core/model/formula_kind.h"
#include "core/model/number_text.h"
#include "core/presenters/fertilizer_panel.h"
#include "documents/soil_table.h"
#include "engine_fixture.h"
#include "tests/test_doubles.h"
#include "ui/theme.h"
#include "ui/work_window.h"
#include "ui_input.h"

using namespace sendrilo;
namespace fs = std::filesystem;

namespace {

// The engine's data bank with the percent catalogue priced so that the defaults are not the
// cheapest: urea is dear.
Json priced_bank() {
    Json bank = sendrilo::testing::engine_bank();
    const std::pair<const char*, double> prices[] = {
        {"尿素", 9.0},   {"硫酸铵", 1.0},  {"磷酸二铵", 3.2}, {"过磷酸钙", 0.9}, {"钙镁磷肥", 0.8},
        {"氯化钾", 3.0}, {"硫酸钾", 3.6},  {"石膏", 0.4},     {"硝酸钙", 2.0},   {"硫酸钾复合肥", 2.6}};
    for (const auto& [name, price] : prices) bank["肥料养分"]["百分比(%)"][name][kPriceKey] = price;
    return bank;
}

struct Window {
    AppState state;
    ScriptedDialogs dialogs;
    CapturingDocumentSink documents;
    std::unique_ptr<WorkWindowWidget> win;

    explicit Window(Json bank = priced_bank()) {
        test_document(state) = std::move(bank);
        win = std::make_unique<WorkWindowWidget>(state, dialogs, documents);
        win->resize(1000, 600);
        win->show();
        win->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(win.get()));
    }
    std::vector<std::string> panel() const {
        std::vector<std::string> out;
        for (const auto& p : fertilizer_panel()) out.push_back(win->text(p.combo));
        return out;
    }
    void menu(const char* text) { sendrilo::testing::click_menu(win->menu_bar(), text); }
    void click(const char* text) {
        QPushButton* b = win->button(QString::fromUtf8(text));
        ASSERT_TRUE(b) << text;
        QTest::mouseClick(b, Qt::LeftButton);
    }
};

// The command line's `formula <which> --cheapest --json --allow-missing` over a data bank.
std::vector<Json> cheapest_lines(const Json& bank, const std::string& which) {
    using namespace sendrilo::testing;
    TempFolder temp;
    const fs::path data = temp.path() / "data";
    fs::create_directories(data);
    spit(data / "data_bank_施肥.txt", json_dump(bank));
    const std::string cmd = "cd " + quoted(temp.path().string()) + " && HOME=" +
                            quoted(temp.path().string()) + " " + quoted(SENDRILO_CLI) +
                            " --data-dir " + quoted(data.string()) + " formula " + which +
                            " --cheapest --json --allow-missing >" +
                            quoted((temp.path() / "out.txt").string());
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return json_lines(slurp(temp.path() / "out.txt"));
}

// What the dialog showed when it was answered.
struct Seen {
    QStringList cells;  // row by row, cells joined by "|"
    QString saving;
    bool adopt_enabled = false;
};

// Answers the dialog the next click opens: clicks the kind's radio button (when given), then
// the button `answer`.
void answer_dialog(const QString& kind, const QString& answer, Seen* seen) {
    QTimer::singleShot(0, [=] {
        QWidget* dialog = sendrilo::testing::shown_modal_dialog();
        if (!dialog) return;
        for (QRadioButton* r : dialog->findChildren<QRadioButton*>())
            if (r->text() == kind) QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(8, r->height() / 2));
        QApplication::processEvents();
        auto* table = dialog->findChild<QTableWidget*>();
        for (int row = 0; table && row < table->rowCount(); ++row) {
            QStringList line;
            for (int c = 0; c < table->columnCount(); ++c) line << table->item(row, c)->text();
            seen->cells << line.join("|");
        }
        for (QLabel* l : dialog->findChildren<QLabel*>())
            if (l->text().startsWith("每亩节省")) seen->saving = l->text();
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
            if (b->text() == "采用") seen->adopt_enabled = b->isEnabled();
            if (b->text() == answer) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        }
        ADD_FAILURE() << "no button " << answer.toStdString();
    });
}

}  // namespace

// "取消" leaves the panel, the data bank and the hand-pick flag as they were; "采用" after
// switching to 快捷配方 shows the cheapest choice in the panel, and the document is the quick
// formula's, its cost line naming the saving the dialog showed.
TEST(CheapestDialogUi, CancelChangesNothingAdoptWritesTheFormula) {
    Window w;
    const auto panel = w.panel();
    const Json bank = test_document(w.state);
    const bool changed = w.state.bank.changed();
    Seen cancelled;
    answer_dialog("", "取消", &cancelled);
    w.click("省钱配方");
    ASSERT_FALSE(cancelled.cells.isEmpty());
    EXPECT_TRUE(cancelled.cells.last().startsWith("合计|")) << cancelled.cells.last().toStdString();
    EXPECT_TRUE(cancelled.saving.contains("，每公顷节省 ")) << cancelled.saving.toStdString();
    EXPECT_TRUE(cancelled.adopt_enabled);
    EXPECT_EQ(w.panel(), panel);
    EXPECT_EQ(test_document(w.state), bank);
    EXPECT_EQ(w.state.bank.changed(), changed);
    EXPECT_FALSE(w.win->context().人工选择);
    EXPECT_TRUE(w.documents.documents.empty());

    Seen adopted;
    answer_dialog("快捷配方", "采用", &adopted);
    w.click("省钱配方");
    ASSERT_EQ(w.documents.documents.size(), 1u)
        << (w.dialogs.messages.empty() ? "" : w.dialogs.messages.back().text);
    const FormulaDocument& d = w.documents.documents[0];
    EXPECT_EQ(d.kind, FormulaKind::快捷);
    EXPECT_NE(w.panel(), panel);
    ASSERT_TRUE(d.成本 && d.成本->节省元每亩);
    const QString per_mu = QString::fromStdString(number_text(yuan(*d.成本->节省元每亩)));
    EXPECT_TRUE(adopted.saving.startsWith("每亩节省 " + per_mu + " 元"))
        << adopted.saving.toStdString() << " / " << per_mu.toStdString();
    // The quick kind's table has the compound row on both sides.
    EXPECT_TRUE(adopted.cells.filter(QRegularExpression("^复合肥\\|")).size() == 1)
        << adopted.cells.join("\n").toStdString();
}

// The second plot's cheapest choice adopted in the window is the command line's --cheapest for
// that record: the same fertilisers, the same table, the same saving.
TEST(CheapestDialogUi, TheWindowsChoiceIsTheCommandLines) {
    const Json bank = priced_bank();
    Window w(bank);
    w.click("后一个");
    ASSERT_EQ(w.win->text("当前记录"), "2(3)");
    const auto before = w.panel();
    w.dialogs.answers = {true};  // soil values missing count as 0, as --allow-missing
    Seen seen;
    answer_dialog("", "采用", &seen);
    w.click("省钱配方");
    ASSERT_EQ(w.documents.documents.size(), 1u)
        << (w.dialogs.messages.empty() ? "" : w.dialogs.messages.back().text);
    const FormulaDocument& d = w.documents.documents[0];
    EXPECT_NE(w.panel(), before);

    const auto lines = cheapest_lines(bank, "--record 2");
    ASSERT_EQ(lines.size(), 1u);
    const Json& line = lines[0];
    for (const auto& [slot, name] : line["省钱"]["选择"].items())
        EXPECT_EQ(w.win->text(slot), name.get<std::string>()) << slot;
    EXPECT_FALSE(line["省钱"]["选择"].empty());
    Json table = Json::array();
    for (const auto& row : d.data_list) table.push_back(Json(row));
    EXPECT_EQ(line["肥料配方"], table);
    ASSERT_TRUE(d.成本 && d.成本->节省元每亩);
    EXPECT_EQ(line["省钱"]["节省元每亩"].get<double>(), yuan(*d.成本->节省元每亩));
}

// The batch dialog's check box asks for each plot's cheapest choice: the documents are the
// command line's --cheapest ones, each with its saving in the cost line, and the summary beside
// them says the choice was the cheapest. Without prices the box cannot be checked.
TEST(CheapestDialogUi, TheBatchTakesEachPlotsCheapestChoiceWhenAsked) {
    sendrilo::testing::TempFolder temp;
    const Json bank = priced_bank();
    Window w(bank);
    std::vector<FormulaDocument> documents;
    w.win->batch_writer = [&](const fs::path&) -> BatchOutput {
        return [&](const BatchPlot&, const FormulaDocument* d) {
            if (d) documents.push_back(*d);
            return std::string();
        };
    };
    // Answers the batch dialog: every plot, the box clicked when asked, then 精准配方.
    auto answer = [](bool tick, bool* enabled) {
        QTimer::singleShot(0, [=] {
            QWidget* dialog = sendrilo::testing::shown_modal_dialog();
            if (!dialog) return;
            for (QRadioButton* r : dialog->findChildren<QRadioButton*>())
                if (r->text().startsWith("全部地块"))
                    QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(8, r->height() / 2));
            auto* box = dialog->findChild<QCheckBox*>();
            EXPECT_TRUE(box);
            if (box) {
                *enabled = box->isEnabled();
                if (tick) QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
            }
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->text() == "精准配方") QTest::mouseClick(b, Qt::LeftButton);
        });
    };
    bool enabled = false;
    w.dialogs.answers = {true};  // soil values missing count as 0, as --allow-missing
    w.dialogs.folders = {temp.path()};
    answer(true, &enabled);
    w.menu("批量配方");
    EXPECT_TRUE(enabled);
    ASSERT_EQ(documents.size(), 3u)
        << (w.dialogs.messages.empty() ? "" : w.dialogs.messages.back().text);
    const Sheet summary = read_xlsx_sheet(temp.path() / kSummaryFileName);
    ASSERT_FALSE(summary.rows.empty());
    EXPECT_TRUE(summary.rows[0].cells[0].second.get<std::string>().starts_with("各地块的肥料按 "));

    const auto lines = cheapest_lines(bank, "--all");
    ASSERT_EQ(lines.size(), documents.size());
    for (std::size_t k = 0; k < lines.size(); ++k) {
        Json table = Json::array();
        for (const auto& row : documents[k].data_list) table.push_back(Json(row));
        EXPECT_EQ(lines[k]["肥料配方"], table) << k;
        ASSERT_TRUE(documents[k].成本 && documents[k].成本->节省元每亩) << k;
        EXPECT_EQ(lines[k]["省钱"]["节省元每亩"].get<double>(), yuan(*documents[k].成本->节省元每亩));
    }

    // No price in the data bank: the box is there but cannot be checked.
    Json bare = sendrilo::testing::engine_bank();
    Window plain(bare);
    documents.clear();
    plain.win->batch_writer = w.win->batch_writer;
    plain.dialogs.answers = {true};
    plain.dialogs.folders = {temp.path() / "plain"};
    fs::create_directories(temp.path() / "plain");
    answer(true, &enabled);
    plain.menu("批量配方");
    EXPECT_FALSE(enabled);
    ASSERT_EQ(documents.size(), 3u);
    EXPECT_FALSE(documents[0].成本);
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Theme::combostyle().use();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
