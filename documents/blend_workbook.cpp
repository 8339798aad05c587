/*
 * Lays out a computed blend report as three sheets: grades with totals and notes, plots with their
 * assigned grade, and recipes as blocks of rows. Cells are addressed by column number, so the
 * header lists, width lists and writing code must agree on column order. One row cursor serves the
 * first and third sheets, while the plot sheet derives its row from the plot index. Each path ends
 * in workbook.finish(), whose result goes to the caller.
 */
#include "documents/blend_workbook.h"

#include <xlsxwriter.h>

#include "core/model/number_text.h"
#include "documents/workbook_file.h"

namespace sendrilo {

namespace {

// Puts the separator before each name once the output has text: "A" and "B" give "A、B".
std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : "、") + n;
    return out;
}

}  // namespace

// The order fixes columns 0 to 11 of the grade sheet; a change here also needs the matching cell
// writes and widths.
std::vector<std::string> blend_grade_header() {
    return {"配方", "N(%)", "P₂O₅(%)", "K₂O(%)", "总养分(%)", "含氯/无氯", "地块数", "面积(亩)",
            "吨", "平均用量(公斤/亩)", "超量(%)", "供应乡村"};
}

// Columns 1 to 7 are the location levels, filled by a loop in write_blend_workbook; the rest are
// written by fixed number.
std::vector<std::string> blend_plot_header() {
    return {"记录", "省", "市", "县", "乡", "村", "屯", "地块", "面积(亩)", "需N(公斤/亩)",
            "需P₂O₅(公斤/亩)", "需K₂O(公斤/亩)", "配方", "用量(公斤/亩)", "追肥", "追肥用量(公斤/亩)",
            "超量(%)"};
}

SaveResult write_blend_workbook(const std::filesystem::path& file, const BlendWorkbookInput& in) {
    const BlendResult& r = in.report.result;
    WorkbookFile workbook(file, false);
    lxw_workbook* book = workbook.book();
    // finish() is still called without a book, so that its result reaches the caller.
    if (!book) return workbook.finish();
    // The formats belong to the workbook, which frees them when it closes; they are shared by all
    // three sheets.
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_format* one = workbook_add_format(book);
    format_set_num_format(one, "0.0");
    lxw_format* two = workbook_add_format(book);
    format_set_num_format(two, "0.00");

    auto head = [&](WorkbookSheet& s, const std::vector<std::string>& names, lxw_row_t row,
                    const std::vector<double>& widths) {
        s.header_row(row);
        for (std::size_t c = 0; c < names.size(); ++c) s.text(row, c, names[c], bold);
        // The column and page calls below use the raw sheet directly, so they are skipped when
        // there is none.
        if (!s.raw()) return;
        for (std::size_t c = 0; c < widths.size(); ++c)
            s.check(worksheet_set_column(s.raw(), static_cast<lxw_col_t>(c),
                                         static_cast<lxw_col_t>(c), widths[c], nullptr));
        // Freezes everything above row + 1, so a header in row 0 stays visible while scrolling.
        // The page setup below fits one page across and as many down as needed.
        worksheet_freeze_panes(s.raw(), row + 1, 0);
        worksheet_set_landscape(s.raw());
        worksheet_fit_to_pages(s.raw(), 1, 0);
    };

    // 配方
    WorkbookSheet& grades = workbook.add_sheet("配方");
    head(grades, blend_grade_header(), 0, {12, 7, 9, 8, 10, 10, 8, 10, 9, 17, 9, 40});
    lxw_row_t row = 1;
    for (const GradeSummary& g : in.report.grades) {
        grades.text(row, 0, grade_text(g.grade));
        grades.number(row, 1, g.grade.N);
        grades.number(row, 2, g.grade.P2O5);
        grades.number(row, 3, g.grade.K2O);
        grades.number(row, 4, g.grade.total());
        grades.text(row, 5, g.grade.chloride_free ? "无氯" : "含氯");
        grades.number(row, 6, static_cast<double>(g.plots));
        grades.number(row, 7, g.area, one);
        grades.number(row, 8, g.tonnes, one);
        grades.number(row, 9, g.mean_rate, one);
        // Excess as a percentage of need: 2 over a need of 40 gives 5.0. A zero need gives 0
        // instead of a division by zero.
        grades.number(row, 10, g.need > 0 ? 100 * g.excess / g.need : 0, one);
        grades.text(row, 11, joined(g.villages));
        ++row;
    }
    // The topdressing is summed over all grades into one extra row, with its tonnes in the same
    // column as theirs.
    if (r.design.topdress) {
        double tonnes = 0;
        for (const GradeSummary& g : in.report.grades) tonnes += g.topdress_tonnes;
        grades.text(row, 0, "追肥：" + r.design.topdress->name);
        grades.number(row, 8, tonnes, one);
        ++row;
    }
    // Leaves a blank row before the notes: three grades in rows 1 to 3 and topdressing in row 4
    // put the summary in row 6.
    ++row;
    grades.text(row++, 0, "合计超量：" + number_text(round_to(100 * r.excess_fraction(), 1)) +
                              "%（单一配方 " + grade_text(kNationalGrade) + "：" +
                              number_text(round_to(100 * in.report.national.excess_fraction(), 1)) +
                              "%）");
    if (in.plots.without_area)
        grades.text(row++, 0,
                    number_text(static_cast<long long>(in.plots.without_area)) +
                        " 个地块没有面积，按 1 亩计。");
    if (r.unmet)
        grades.text(row++, 0, number_text(static_cast<long long>(r.unmet)) +
                                  " 个地块没有配方能满足其需要。");
    if (!in.plots.left_out.empty())
        grades.text(row++, 0, number_text(static_cast<long long>(in.plots.left_out.size())) +
                                  " 个地块无法计算需肥量，未计入。");

    // 地块
    WorkbookSheet& plots = workbook.add_sheet("地块");
    head(plots, blend_plot_header(), 0,
         {7, 8, 8, 8, 10, 10, 8, 7, 9, 12, 14, 13, 10, 13, 8, 16, 8});
    // Plots and assignments are matched by index, and the loop stops at the shorter list. The
    // location list is read with the same index, so it must cover these plots too.
    for (std::size_t p = 0; p < in.plots.plots.size() && p < r.assignments.size(); ++p) {
        const PlotNeed& plot = in.plots.plots[p];
        const BlendAssignment& a = r.assignments[p];
        const lxw_row_t at = static_cast<lxw_row_t>(p + 1);
        // The record index is shown counting from one: 0 appears as 1.
        plots.number(at, 0, static_cast<double>(plot.record + 1));
        for (std::size_t l = 0; l < 7; ++l) plots.text(at, 1 + l, in.plots.地点[p][l]);
        // The cell stays empty when no area was given, instead of showing the substitute value as
        // if it were measured.
        if (plot.area_given) plots.number(at, 8, plot.area);
        plots.number(at, 9, plot.need.N, two);
        plots.number(at, 10, plot.need.P2O5, two);
        plots.number(at, 11, plot.need.K2O, two);
        // A negative grade means none fits. It must be caught before the cast below, which would
        // turn -1 into a huge index; the plot keeps its needs, and the remaining columns stay
        // empty.
        if (a.grade < 0) {
            plots.text(at, 12, "无配方能满足");
            continue;
        }
        plots.text(at, 12, grade_text(r.design.grades[static_cast<std::size_t>(a.grade)]));
        plots.number(at, 13, a.rate, one);
        if (r.design.topdress && a.topdress_rate > 0) {
            plots.text(at, 14, r.design.topdress->name);
            plots.number(at, 15, a.topdress_rate, one);
        }
        const double need = plot.need.total();
        plots.number(at, 16, need > 0 ? 100 * a.excess / need : 0, one);
    }

    // 原料配方
    WorkbookSheet& recipes = workbook.add_sheet("原料配方");
    head(recipes, {"配方", "原料", "公斤/吨", "单价(元/㎏)", "金额(元/吨)"}, 0, {16, 14, 10, 12, 12});
    // The cursor starts again under the new sheet's header.
    row = 1;
    for (const BlendRecipe& rec : in.recipes) {
        const std::string name = grade_text(rec.grade, true);
        // A failed recipe still gets a row with its reason, then a blank row like the other
        // blocks.
        if (!rec.ok) {
            recipes.text(row, 0, name);
            recipes.text(row++, 1, rec.why);
            ++row;
            continue;
        }
        for (const RecipeLine& l : rec.lines) {
            recipes.text(row, 0, name);
            recipes.text(row, 1, l.name);
            recipes.number(row, 2, l.kg, one);
            recipes.number(row, 3, l.price, two);
            // Amount per tonne of blend: 400 kg at 2.5 gives 1000.
            recipes.number(row++, 4, l.kg * l.price, two);
        }
        // Smaller amounts are left out: 0.04 would show as 0.0 in this format. The filler row has
        // no price or amount.
        if (rec.filler_kg > 0.05) {
            recipes.text(row, 0, name);
            recipes.text(row, 1, kFillerName);
            recipes.number(row++, 2, rec.filler_kg, one);
        }
        recipes.text(row, 0, name);
        recipes.text(row, 1, "合计成本", bold);
        // The total comes from the recipe itself, not from adding up the rows above. Two
        // ingredients and filler starting at row 1 put it in row 4, and the next block starts at
        // row 6.
        recipes.number(row++, 4, rec.cost, two);
        ++row;
    }
    return workbook.finish();
}

}  // namespace sendrilo
