#include <gtest/gtest.h>

#include <functional>

#include "core/formula/batch_formula.h"
#include "core/presenters/batch_window.h"
#include "core/presenters/fertilizer_choice.h"
#include "core/presenters/fertilizer_panel.h"
#include "core/presenters/formula.h"
#include "core/presenters/record_display.h"
#include "engine_fixture.h"

using namespace sendrilo;
using sendrilo::testing::Engine;

namespace {

// A window showing record `index` with its default fertilisers, as after opening.
void open_on(Engine& e, long long index) {
    e.state.current_record_index = index;
    show_record(e.w, index);
    set_target_yields(e.form, e.state.current_crop);
}

// What a pick from a list does: the entry's text, then the field's handler.
void pick(Engine& e, const char* field, const char* name) {
    e.form.set_text(field, name);
    panel_pick(e.w, *panel_slot(field));
}

struct Written {
    std::vector<FormulaDocument> documents;
    std::vector<BatchPlot> stopped;
    std::string fail_for;  // 地点 whose writing fails
    BatchOutput output() {
        return [this](const BatchPlot& plot, const FormulaDocument* d) -> std::string {
            if (!d) {
                stopped.push_back(plot);
                return "";
            }
            if (d->地点 == fail_for) return "磁盘已满";
            documents.push_back(*d);
            return "";
        };
    }
};

// The window's batch request of the precise kind.
PlotRequest precise(const Engine& e) {
    return window_batch_request(e.w, FormulaKind::精准);
}

std::vector<std::size_t> all_plots(Engine& e) {
    std::vector<std::size_t> out(e.bank()["土壤养分"].size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = i;
    return out;
}

std::map<std::string, std::string> form_texts(const WorkForm& form) {
    std::map<std::string, std::string> out;
    for (const auto& field : work_form_fields("花生"))
        out[field.name] = form.text(field.name);
    return out;
}

// The button's document for plot `index`: a window opened on it, the picks made, the button.
// Plot 3 lacks soil values: the button is answered "是", the batch told to count them as 0.
FormulaDocument button_for(long long index, FormulaKind kind,
                           const std::function<void(Engine&)>& picks) {
    Engine e;
    e.dialogs.answers = {true};
    open_on(e, index);
    picks(e);
    if (kind == FormulaKind::精准)
        精准配方(e.w);
    else
        快捷配方(e.w);
    EXPECT_EQ(e.docs.documents.size(), 1u) << index;
    return e.docs.documents.empty() ? FormulaDocument{} : e.docs.documents[0];
}

void expect_same(const FormulaDocument& a, const FormulaDocument& b, std::size_t plot) {
    EXPECT_EQ(a.地点, b.地点) << plot;
    EXPECT_EQ(a.data_list, b.data_list) << plot;
    EXPECT_EQ(a.注意事项, b.注意事项) << plot;
    EXPECT_EQ(a.目标产量, b.目标产量) << plot;
    EXPECT_EQ(a.kind, b.kind) << plot;
}

std::string row_of(const FormulaDocument& d, const std::string& label) {
    for (const auto& row : d.data_list)
        if (row.size() > 1 && row[0] == label) return row[1].get<std::string>();
    return "";
}

}  // namespace

// The plots differ in pH (6.5, 8.6, 7.2): each gets the fertilisers chosen for its own pH,
// whichever plot the window shows.
TEST(BatchFormula, EveryPlotGetsWhatItsOwnButtonGives) {
    for (long long shown : {0, 1}) {
        for (FormulaKind kind : {FormulaKind::精准, FormulaKind::快捷}) {
            Engine e;
            open_on(e, shown);
            const auto before = form_texts(e.form);
            Written out;
            const auto summary = 批量配方(e.state.bank.content(), all_plots(e),
                                          window_batch_request(e.w, kind), out.output(), {}, true);
            ASSERT_EQ(out.documents.size(), 3u) << shown;
            EXPECT_EQ(summary.written, 3u);
            for (std::size_t k = 0; k < 3; ++k)
                expect_same(out.documents[k], button_for(static_cast<long long>(k), kind,
                                                         [](Engine&) {}),
                            k);
            if (kind == FormulaKind::精准) {
                // pH 8.6 with chloride above its critical value: peanut gets the sulphate,
                // not the chloride its list offers first.
                EXPECT_NE(row_of(out.documents[1], "钾肥").find("硫酸钾"), std::string::npos);
                EXPECT_NE(row_of(out.documents[0], "钾肥").find("硫酸钾"), std::string::npos);
            }

            // The window itself is left as it was.
            EXPECT_EQ(form_texts(e.form), before);
            EXPECT_EQ(e.state.current_record_index, shown);
            EXPECT_FALSE(e.w.人工选择);
            EXPECT_TRUE(e.dialogs.messages.empty());
            EXPECT_TRUE(e.docs.documents.empty());
        }
    }
}

// Picks made by hand in the window hold for every plot; a pick that showing another record
// replaced does not; the other fields follow each plot's defaults.
TEST(BatchFormula, HandPicksTheWindowStillShowsHoldForEveryPlot) {
    Engine e;
    open_on(e, 0);
    pick(e, "磷肥", "磷酸二铵");  // replaced below when the next record is shown
    open_on(e, 2);
    pick(e, "钾肥", "硫酸钾复合肥");
    pick(e, "特种肥料", "ARC菌剂");
    pick(e, "镁肥", "硫酸钾复合肥");
    ASSERT_EQ(e.form.text("特种肥料"), "根瘤菌,ARC菌剂");
    Written out;
    批量配方(e.state.bank.content(), all_plots(e), window_batch_request(e.w, FormulaKind::精准),
             out.output(), {}, true);
    ASSERT_EQ(out.documents.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        expect_same(out.documents[k], button_for(static_cast<long long>(k), FormulaKind::精准,
                                                 [](Engine& f) {
                                                     pick(f, "钾肥", "硫酸钾复合肥");
                                                     pick(f, "特种肥料", "ARC菌剂");
                                                     pick(f, "镁肥", "硫酸钾复合肥");
                                                 }),
                    k);
        EXPECT_EQ(row_of(out.documents[k], "钾肥").find("氯化钾"), std::string::npos);
    }
    EXPECT_EQ(e.w.special_fertilizers, (std::vector<std::string>{"根瘤菌", "ARC菌剂"}));
    EXPECT_TRUE(e.w.人工选择);
}

TEST(BatchFormula, StoppedPlotsCarryTheirReason) {
    Engine e;
    open_on(e, 0);
    e.form.set_text("目标产量", "");
    Written out;
    auto summary = 批量配方(e.state.bank.content(), all_plots(e), precise(e), out.output());
    EXPECT_EQ(summary.written, 0u);
    ASSERT_EQ(out.stopped.size(), 3u);
    EXPECT_EQ(out.stopped[0].title, "提醒");
    EXPECT_NE(out.stopped[0].reason.find("请输入目标产量"), std::string::npos);
    EXPECT_TRUE(e.dialogs.messages.empty());

    e.form.set_text("目标产量", "450");
    out.fail_for = "吉林省白城市大安市安广镇永丰村三屯07";
    summary = 批量配方(e.state.bank.content(), all_plots(e), precise(e), out.output(), {}, true);
    EXPECT_EQ(summary.written, summary.matched - 1);
    EXPECT_FALSE(summary.plots[1].written);
    EXPECT_EQ(summary.plots[1].reason, "磁盘已满");
    const std::string text = batch_summary_text(summary);
    EXPECT_NE(text.find("未生成配方：1个"), std::string::npos) << text;
    EXPECT_NE(text.find("磁盘已满"), std::string::npos) << text;
}

TEST(BatchFormula, CancelStopsBeforeTheNextPlot) {
    Engine e;
    open_on(e, 0);
    Written out;
    const auto summary = 批量配方(e.state.bank.content(), all_plots(e), precise(e), out.output(),
                                  [](std::size_t done, std::size_t) { return done < 1; });
    EXPECT_TRUE(summary.cancelled);
    EXPECT_EQ(summary.plots.size(), 1u);
    EXPECT_EQ(out.documents.size(), 1u);
}

TEST(BatchFormula, ClashingFileNamesTakeTheRecordNumber) {
    std::set<std::string> used;
    struct Case {
        const char* name;
        std::size_t index;
        const char* expected;
    };
    for (const Case c : {Case{"甲(乙).docx", 0, "甲(乙).docx"}, Case{"甲(乙).docx", 4, "甲(乙)-5.docx"},
                         Case{"甲(乙)-5.docx", 7, "甲(乙)-5-8.docx"},
                         Case{"甲(乙).docx", 4, "甲(乙)-5-2.docx"}, Case{"丙.docx", 4, "丙.docx"}})
        EXPECT_EQ(batch_file_name(used, c.name, c.index), c.expected) << c.name;
}

// A plot without soil values is skipped with its reason unless the batch counts them as 0; the
// window's batch asks once, naming how many plots lack them.
TEST(BatchFormula, PlotsMissingSoilValuesAreSkippedUnlessCountedAsZero) {
    Engine e;
    open_on(e, 0);
    Written out;
    auto summary = 批量配方(e.state.bank.content(), all_plots(e), precise(e), out.output());
    EXPECT_EQ(summary.written, 2u);
    ASSERT_EQ(out.stopped.size(), 1u);
    EXPECT_EQ(out.stopped[0].index, 2u);
    EXPECT_EQ(out.stopped[0].title, "提醒");
    EXPECT_EQ(out.stopped[0].reason, "缺少化验值：有效氮、有效磷");
    EXPECT_TRUE(e.dialogs.messages.empty());
    EXPECT_EQ(plots_missing_soil_values(e.state.bank.content(), all_plots(e), precise(e)), 1u);

    Written counted;
    summary =
        批量配方(e.state.bank.content(), all_plots(e), precise(e), counted.output(), {}, true);
    ASSERT_EQ(counted.documents.size(), 3u);
    EXPECT_TRUE(counted.documents[0].缺少化验值.empty());
    EXPECT_EQ(counted.documents[2].缺少化验值, (std::vector<std::string>{"有效氮", "有效磷"}));

    struct Case {
        std::vector<std::size_t> plots;
        std::deque<bool> answers;
        bool counts;
        std::size_t questions;
    } cases[] = {{{0, 1}, {true}, false, 0}, {{0, 2}, {}, false, 1}, {{1, 2}, {true}, true, 1}};
    for (const auto& c : cases) {
        Engine w;
        open_on(w, 0);
        w.dialogs.answers = c.answers;
        EXPECT_EQ(batch_counts_missing_as_zero(w.w, FormulaKind::精准, c.plots), c.counts);
        ASSERT_EQ(w.dialogs.messages.size(), c.questions);
        if (c.questions) {
            EXPECT_EQ(w.dialogs.messages[0].text,
                      "1 个地块缺少化验值。按 0（极缺）计算？选“否”则跳过这些地块。");
        }
    }
}

// The command line's rule keeps one default choice for each soil: it must give every plot what
// choosing afresh gives, plots with the same pH but another chloride reading included.
TEST(BatchFormula, AKeptDefaultChoiceIsTheOneChosenAfresh) {
    Engine e;
    const BankContent& bank = e.state.bank.content();
    const RecordTable& records = *e.state.bank.records();
    std::vector<SoilRecord> plots;
    for (std::size_t i = 0; i < records.size(); ++i) plots.push_back(soil_record(records[i]));
    for (std::size_t i = 0; i < records.size(); ++i) {
        SoilRecord low = plots[i];  // chloride far below its critical value
        low.value(soil_value_info(Nutrient::Cl)) = SoilValue::of_text("0.01");
        plots.push_back(low);
    }
    const FormulaRequest fresh = fresh_request("花生", FormulaKind::精准);
    PlotRequest kept = plot_requests(bank, BankDuringBatch::Unchanged, fresh);
    PlotRequest afresh = plot_requests(bank, BankDuringBatch::MayChange, fresh);
    bool chloride_mattered = false;
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < plots.size(); ++i) {
            SoilRecord a = plots[i], b = plots[i];
            const FormulaRequest got = kept(a), want = afresh(b);
            EXPECT_EQ(got.choice.panel, want.choice.panel) << i;
            EXPECT_EQ(got.choice.特种肥料, want.choice.特种肥料) << i;
            if (i >= records.size())
                chloride_mattered |= want.choice.panel != afresh(plots[i - records.size()]).choice.panel;
        }
    }
    EXPECT_TRUE(chloride_mattered);  // else the case shows nothing
}
