// The compound blends of the chosen plots: their needs from the plots' own default formulas,
// k grades designed (or fixed), each plot's grade and rate; optionally saved in the data bank
// and written as 配方表.xlsx.

#include <cmath>

#include "cli/command.h"
#include "core/formula/blend_report.h"
#include "core/databank/startup.h"
#include "core/model/number_text.h"
#include "core/formula/formula_request.h"
#include "documents/blend_workbook.h"

namespace sendrilo::cli {

namespace {

// Turns a choice of plots into a design of a few grades and reports it. declare binds the options
// to fields, check parses the text ones into settings_ and where_parsed_, and run reads both, so
// they must be called in that order. run selects the records, works out each plot's need, designs
// the grades over those needs and builds one report, which serves both the workbook and the
// printed text. The workbook comes first, then stdout, then the saved design, and a failed
// workbook does not stop the other two.
Json nutrients_json(const NutrientNeed& n, int decimals) {
    Json j = Json::object();
    j["N"] = round_to(n.N, decimals);
    j["P₂O₅"] = round_to(n.P2O5, decimals);
    j["K₂O"] = round_to(n.K2O, decimals);
    return j;
}

class BlendsCommand : public Command {
  public:
    CLI::App* declare(CLI::App& app) override {
        cmd_ = app.add_subcommand("blends", "区域配方：为所选地块设计几种配方肥，并给出每个地块的配方和用量");
        cmd_->add_flag("--all", all_, "所有记录");
        // CLI11 lets a vector option take several values in a row; with extra arguments off, each
        // --where takes exactly one and has to be repeated for more.
        cmd_->add_option("--where", where_, "按地点筛选：级别=文本")->allow_extra_args(false);
        cmd_->add_option("-k", settings_.k, "配方个数（1 到 8，默认 4，含固定配方）");
        cmd_->add_option("--total", total_, "设计配方的总养分范围（%），默认 25-45");
        cmd_->add_option("--fixed", fixed_, "固定配方，如 13-15-17（可多次）")->allow_extra_args(false);
        cmd_->add_option("--topdress", topdress_, "追肥：肥料名称（如 尿素）或 N-P₂O₅-K₂O 配比");
        cmd_->add_flag("--chloride-free", chloride_free_, "无氯：原料配方只用不含氯的钾肥（忌氯作物如花生默认无氯）");
        cmd_->add_flag("--with-chloride", with_chloride_, "允许含氯原料（如氯化钾）");
        cmd_->add_option("--save", save_, "把设计以此名称保存到数据库");
        cmd_->add_option("--out", out_, "写出配方表（.xlsx）");
        cmd_->add_flag("--json", json_, "每个地块一行 JSON，最后一行为配方表");
        return cmd_;
    }

    // Parsed values are appended to where_parsed_ and settings_.fixed without clearing them first,
    // so this expects to be called once per command object.
    void check() override {
        // The two sides are equal when both choices are given (true == true) or neither is (false
        // == false); just one of them passes.
        if (all_ == !where_.empty())
            throw UsageError("请用 --all 或 --where 级别=文本 中的一种选择记录");
        for (const auto& w : where_) where_parsed_.push_back(parse_assignment("--where", w));
        auto limits = read_total_limits(total_);
        if (!limits) throw UsageError("--total 须为两个整数（%），如 25-45；收到的是“" + total_ + "”");
        settings_.total_min = limits->first;
        settings_.total_max = limits->second;
        for (const auto& f : fixed_) {
            auto g = read_grade(f);
            if (!g) throw UsageError("--fixed 须为 N-P₂O₅-K₂O 的整数配比，如 13-15-17；收到的是“" + f + "”");
            settings_.fixed.push_back(*g);
        }
        // Asked only after the limits and the fixed grades are in settings_, so that it sees them
        // together with k; an empty text means no objection.
        if (std::string why = blend_settings_error(settings_); !why.empty()) throw UsageError(why);
        if (chloride_free_ && with_chloride_)
            throw UsageError("--chloride-free 与 --with-chloride 只能选一个");
        if (save_ && std::string(trim_blanks(*save_)).empty())
            throw UsageError("--save 需要一个名称");
    }

    // Only --save changes the data bank; --out writes a workbook of its own and does not count
    // here.
    bool writes() const override { return save_.has_value(); }

    int run(AppState& state, CliDialogs&) override {
        const std::vector<std::size_t> chosen = select_records(state, where_parsed_);
        if (chosen.empty()) {
            put_err(all_ ? "数据库中没有土壤记录。\n" : "没有符合条件的土壤记录。\n");
            return kExitFailure;
        }
        // Resolved here and not in check because the lookup needs the data bank's content, which
        // check is not given; a bad value is still reported as a usage error.
        if (!topdress_.empty()) {
            std::string why;
            settings_.topdress = topdress_of(state.bank.content(), topdress_, &why);
            if (!settings_.topdress) throw UsageError(why);
        }
        // --chloride-free decides first, then --with-chloride; with neither flag the current crop
        // does, so a sensitive crop gives true without any option.
        settings_.chloride_free =
            chloride_free_ || (!with_chloride_ && chloride_sensitive(state.current_crop));

        Progress need_progress("地块需肥量", chosen.size());
        // fresh_requests is called once, when the lambda is made, and the callable it returns then
        // serves the records one after another.
        const BlendPlots plots = blend_plot_needs(
            state.bank.content(), chosen,
            [fresh = fresh_requests(state, FormulaKind::精准)](SoilRecord& r) { return fresh(r); },
            [&](std::size_t done, std::size_t) {
                need_progress.update(done);
                return true;
            });
        need_progress.finish();
        // With no plot left to design for, the reason given is that of the first plot left out, if
        // there is one.
        if (plots.plots.empty()) {
            put_err("所选地块都无法计算需肥量：" +
                    (plots.left_out.empty() ? std::string() : plots.left_out.front().second) + "\n");
            return kExitFailure;
        }
        BlendResult result = design_blends(plots.plots, settings_);
        // Joins the filters with commas, as in 县=A,村=B; under --all there are none and the scope
        // stays empty, which the closing message shows as 全部地块.
        std::string scope;
        for (const auto& [level, text] : where_parsed_)
            scope += (scope.empty() ? "" : ",") + level + "=" + text;
        result.design.scope = scope;
        result.design.date = blend_date_today();
        result.design.name = save_ ? std::string(trim_blanks(*save_)) : "";
        const BlendReport report = blend_report(result, plots);

        // A workbook that fails is remembered here and not returned at once, so the results are
        // still printed and the design still saved, but the exit code reports the failure.
        int status = 0;
        if (out_) {
            BlendWorkbookInput in{report, plots, recipes(state, result.design)};
            const SaveResult written = write_blend_workbook(*out_, in);
            if (!written) {
                put_err("错误：配方表未能写入：" + written.reason + "\n");
                status = kExitFailure;
            } else if (!written.note.empty()) {
                put_err("提醒：" + written.note + "\n");
            }
        }
        if (json_) {
            std::string out;
            for (std::size_t p = 0; p < plots.plots.size(); ++p) {
                const PlotNeed& plot = plots.plots[p];
                // assignments runs parallel to plots.plots: the same index p means the same plot
                // in both.
                const BlendAssignment& a = result.assignments[p];
                Json line = Json::object();
                // The record's position counts from 0 and the output from 1, so position 0 is
                // printed as 1.
                line["记录"] = static_cast<long long>(plot.record) + 1;
                line["面积"] = plot.area;
                line["需要"] = nutrients_json(plot.need, 2);
                // A negative grade means that no grade was assigned and must not be used as an
                // index; the keys are still written, as null, so every line has the same fields.
                if (a.grade >= 0) {
                    line["配方"] = grade_text(result.design.grades[a.grade]);
                    line["用量"] = a.rate;
                } else {
                    line["配方"] = nullptr;
                    line["用量"] = nullptr;
                }
                // Needs a top dressing in the design, a grade for the plot and a rate above zero;
                // otherwise 追肥 is null. Only nutrients above zero are listed in its content.
                if (result.design.topdress && a.grade >= 0 && a.topdress_rate > 0) {
                    const TopDressing& t = *result.design.topdress;
                    Json content = Json::object();
                    if (t.content_percent.N > 0) content["N"] = t.content_percent.N;
                    if (t.content_percent.P2O5 > 0) content["P₂O₅"] = t.content_percent.P2O5;
                    if (t.content_percent.K2O > 0) content["K₂O"] = t.content_percent.K2O;
                    line["追肥"] = Json{{"名称", t.name}, {"养分", content}, {"用量", a.topdress_rate}};
                } else {
                    line["追肥"] = nullptr;
                }
                out += json_line(line);
                // Written out whenever the text passes 65,536 bytes, so a large selection is not
                // held in memory whole; the remainder goes out with the closing table line.
                if (out.size() > (1 << 16)) {
                    put_out(out);
                    out.clear();
                }
            }
            Json table = Json::array();
            for (const GradeSummary& s : report.grades)
                table.push_back(Json{{"配方", grade_text(s.grade)},
                                     {"地块", static_cast<long long>(s.plots)},
                                     {"面积", round_to(s.area, 1)},
                                     {"吨", round_to(s.tonnes, 1)}});
            out += json_line(Json{{"配方表", table}, {"超量", round_to(result.excess_fraction(), 3)}});
            put_out(out);
        } else {
            put_out(blend_report_text(report, plots));
            // The path is printed only when the workbook was written, and not at all with --json,
            // where stdout holds nothing but JSON lines.
            if (out_ && status == 0) put_out(out_->string() + "\n");
        }
        if (json_ && (plots.without_area || !plots.left_out.empty() || result.unmet)) {
            // The lines stay as scripts read them; what was counted apart goes to stderr.
            std::string note;
            if (plots.without_area)
                note += number_text(static_cast<long long>(plots.without_area)) + " 个地块没有面积，按 1 亩计。\n";
            if (!plots.left_out.empty())
                note += number_text(static_cast<long long>(plots.left_out.size())) + " 个地块未计入（无法计算需肥量）。\n";
            if (result.unmet)
                note += number_text(static_cast<long long>(result.unmet)) + " 个地块没有配方能满足其需要。\n";
            put_err(note);
        }
        if (save_) {
            // This changes the bank in memory; save_bank then writes it, and if that fails the
            // command fails even though the results are already printed.
            state.bank.save_blend_design(blend_design_json(result.design));
            SaveResult saved = save_bank(state);
            if (!saved) {
                put_err("错误：数据库未能保存：" + saved.reason + "\n");
                return kExitFailure;
            }
            if (!saved.note.empty()) put_err("提醒：" + saved.note + "\n");
            // Goes to stderr, so that --save adds nothing to the output a script reads.
            put_err("已保存区域配方“" + result.design.name + "”（" + result.design.date + "，" +
                    (scope.empty() ? std::string("全部地块") : scope) + "）。\n");
        }
        return status;
    }

  private:
    // Gives one recipe per grade, in the order of d.grades. The materials are fetched once, by the
    // chloride choice recorded in the design itself.
    static std::vector<BlendRecipe> recipes(const AppState& state, const BlendDesign& d) {
        const auto materials = recipe_materials(state.bank.content(), d.chloride_free);
        std::vector<BlendRecipe> out;
        for (const BlendGrade& g : d.grades) out.push_back(blend_recipe(g, materials));
        return out;
    }

    CLI::App* cmd_ = nullptr;
    bool all_ = false, json_ = false;
    bool chloride_free_ = false, with_chloride_ = false;
    std::vector<std::string> where_, fixed_;
    std::vector<Assignment> where_parsed_;
    // The default passes through the same parser in check as a typed range.
    std::string total_ = "25-45", topdress_;
    std::optional<std::string> save_;
    std::optional<std::filesystem::path> out_;
    // Filled in stages: k by the option parser, the limits and fixed grades by check, the top
    // dressing and chloride choice by run.
    BlendSettings settings_;
};

}  // namespace

std::unique_ptr<Command> blends_command() {
    return std::make_unique<BlendsCommand>();
}

}  // namespace sendrilo::cli
