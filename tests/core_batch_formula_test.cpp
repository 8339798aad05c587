#include <gtest/gtest.h>

#include "core/batch_formula.h"
#include "core/fertilizer_choice.h"
#include "core/formula.h"
#include "core/record_display.h"
#include "engine_fixture.h"

using namespace sendrilo;
using sendrilo::testing::Engine;

namespace {

// A window showing record `index` with its default fertilisers, as after opening.
void open_on(Engine& e, long long index) {
    e.state.current_record_index = index;
    show_record(e.w, index);
    设置目标产量(e.form, e.state.current_crop);
}

struct Written {
    std::vector<FormulaDocument> documents;
    std::string fail_for;  // 地点 whose writing fails
    BatchWriter writer() {
        return [this](const FormulaDocument& d) -> std::string {
            if (d.地点 == fail_for) return "磁盘已满";
            documents.push_back(d);
            return "";
        };
    }
};

std::map<std::string, std::string> form_texts(const WorkForm& form) {
    std::map<std::string, std::string> out;
    for (const auto& field_spec : work_form_fields("花生"))
        out[field_spec.name] = form.text(field_spec.name);
    return out;
}

}  // namespace

TEST(BatchFormula, EveryMatchedPlotGetsTheFormulaTheButtonWouldGive) {
    Engine e;
    open_on(e, 0);
    const auto before = form_texts(e.form);
    Written out;
    const auto summary = 批量配方(e.w, 0, {"", "", "", "", "", "", ""}, out.writer());
    EXPECT_EQ(summary.matched, e.bank()["土壤养分"].size());
    EXPECT_EQ(summary.written, summary.matched);
    ASSERT_EQ(out.documents.size(), summary.matched);

    // The window itself is left as it was.
    EXPECT_EQ(form_texts(e.form), before);
    EXPECT_EQ(e.state.current_record_index, 0);
    EXPECT_TRUE(e.dialogs.messages.empty());
    EXPECT_TRUE(e.docs.documents.empty());

    // The shown plot's document equals the one its button gives.
    精准配方(e.w);
    ASSERT_EQ(e.docs.documents.size(), 1u);
    EXPECT_EQ(out.documents[0].地点, e.docs.documents[0].地点);
    EXPECT_EQ(out.documents[0].data_list, e.docs.documents[0].data_list);
    EXPECT_EQ(out.documents[0].注意事项, e.docs.documents[0].注意事项);
    EXPECT_EQ(out.documents[1].地点, "吉林省白城市大安市安广镇永丰村三屯07");
}

TEST(BatchFormula, OnlyTheMatchedPlotsAndTheKindChosen) {
    Engine e;
    open_on(e, 0);
    Written out;
    const auto summary = 批量配方(e.w, 1, {"吉林"}, out.writer());
    EXPECT_EQ(summary.matched, 1u);
    ASSERT_EQ(out.documents.size(), 1u);
    EXPECT_EQ(out.documents[0].button_index, 1);
    EXPECT_EQ(summary.plots[0].index, 1u);
}

TEST(BatchFormula, StoppedPlotsCarryTheirReason) {
    Engine e;
    open_on(e, 0);
    e.form.set_text("目标产量", "");
    Written out;
    auto summary = 批量配方(e.w, 0, {}, out.writer());
    EXPECT_EQ(summary.written, 0u);
    ASSERT_FALSE(summary.plots.empty());
    EXPECT_NE(summary.plots[0].reason.find("请输入目标产量"), std::string::npos);
    EXPECT_TRUE(e.dialogs.messages.empty());

    e.form.set_text("目标产量", "450");
    out.fail_for = "吉林省白城市大安市安广镇永丰村三屯07";
    summary = 批量配方(e.w, 0, {}, out.writer());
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
    const auto summary =
        批量配方(e.w, 0, {}, out.writer(), [](std::size_t done, std::size_t) { return done < 1; });
    EXPECT_TRUE(summary.cancelled);
    EXPECT_EQ(summary.plots.size(), 1u);
    EXPECT_EQ(out.documents.size(), 1u);
}
