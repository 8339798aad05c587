/*
 * Runs the formula for a list of records by replaying the work form once per record, without a
 * window. One loop, for_each_plot, resets a form and the shared state, shows the record, applies
 * the steps and hands the result to a callback; 批量配方 runs the formula there, while
 * plots_missing_soil_values only examines its inputs. The steps usually come from hand_pick_steps
 * and are carried out by apply_step. Messages, exceptions and failed writes end up as reasons in
 * the summary, which batch_summary_text turns into text.
 */
#include "core/batch_formula.h"

#include <exception>

#include "core/fertilizer_panel.h"
#include "core/formula.h"
#include "core/location_filter.h"
#include "core/locations.h"
#include "core/number_text.h"
#include "core/record_display.h"

namespace sendrilo {

namespace {

// Collects what the formula would have shown in a message box: in a batch these are the
// reasons a plot got no document, not questions for the user.
class BatchDialogs : public Dialogs {
  public:
    std::string title, text;
    void information(const std::string& t, const std::string& x) override { note(t, x); }
    void warning(const std::string& t, const std::string& x) override { note(t, x); }
    void error(const std::string& t, const std::string& x) override { note(t, x); }
    // Nobody is there to answer during a batch, so a question counts as "no". The one question a
    // batch may ask goes through the window's own dialogs, in batch_counts_missing_as_zero.
    bool ask_yes_no(const std::string&, const std::string&) override { return false; }
    std::optional<std::filesystem::path> choose_folder(const std::string&,
                                                       const std::filesystem::path&) override {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> choose_open_file(const std::string&,
                                                          const std::filesystem::path&,
                                                          const std::vector<FileFilter>&) override {
        return std::nullopt;
    }
    bool open_with_desktop(const std::filesystem::path&) override { return true; }

  private:
    // A later message overwrites an earlier one, so a plot's reason is the last message its run
    // produced.
    void note(const std::string& t, const std::string& x) {
        title = t;
        text = x;
    }
};

// Keeps the document the formula hands over.
class KeepingSink : public FormulaDocumentSink {
  public:
    // Whether this holds a value is how 批量配方 tells success from failure, so it must be empty
    // before each run.
    std::optional<FormulaDocument> document;
    void data_to_docx(const FormulaDocument& d) override { document = d; }
};

// The text goes in before the handler runs, because the handler receives only the window and has
// to find the choice there.
void apply_step(WorkWindow& w, const FormStep& step) {
    w.form.set_text(step.field, step.text);
    if (step.kind == FormStep::Pick) {
        if (PickHandler handler = pick_handler(step.field)) handler(w);
    } else if (step.kind == FormStep::Hand) {
        w.state.肥料人工选择标记 = true;
    }
}

}  // namespace

// The returned function keeps a pointer to the slot, so the panel's slots must outlive it. An
// unknown field gives an empty function, which callers must test before calling.
PickHandler pick_handler(std::string_view field) {
    if (const PanelSlot* slot = panel_slot(field))
        return [slot](WorkWindow& w) { panel_pick(w, *slot); };
    if (field == "肥料形态") return &肥料形态_select;
    if (field == "养分含量") return &养分含量类型_select;
    return {};
}

std::vector<FormStep> hand_pick_steps(const WorkWindow& w) {
    std::vector<FormStep> steps;
    for (const auto& p : fertilizer_panel()) {
        auto it = w.hand_picks.find(p.combo);
        // A remembered pick counts only while the field still shows it: if "A" was picked and the
        // field now reads "B", no step is made.
        if (it == w.hand_picks.end() || w.form.text(p.combo) != it->second) continue;
        if (std::string_view(p.combo) == "特种肥料") {
            // Toggling again would undo the picks: the list's result stands as it is shown.
            steps.push_back({FormStep::Hand, p.combo, it->second});
            // No handler runs for a Hand step, so the content text has to be carried over as a
            // step of its own.
            steps.push_back({FormStep::Write, p.content, w.form.text(p.content)});
        } else {
            steps.push_back({FormStep::Pick, p.combo, it->second});
        }
    }
    return steps;
}

std::vector<std::string> form_locations(const WorkForm& form) {
    std::vector<std::string> out;
    for (const auto& level : location_levels()) out.push_back(form.text(level));
    return out;
}

namespace {

// Shows each plot as its own run: a copy of `start`, the plot's record, then `steps`; `each`
// gets the plot's position in `positions`, its record position and the window, and returns
// false to stop. The hand-pick flag, the 特种肥料 and the current record are as they were
// when it returns.
void for_each_plot(AppState& state, const WorkForm& start, const std::vector<std::size_t>& positions,
                   const std::vector<FormStep>& steps, Dialogs& dialogs,
                   FormulaDocumentSink& sink,
                   const std::function<bool(std::size_t n, std::size_t index, WorkWindow& w)>& each) {
    const std::string crop = state.current_crop;
    // A snapshot of the starting form, choices included. Plots work on copies of it, so `start`
    // itself is never written to.
    MemoryForm first(crop);
    for (const auto& field : work_form_fields(crop)) {
        first.set_choices(field.name, start.choices(field.name));
        first.set_text(field.name, start.text(field.name));
    }

    const auto kept_list = state.特种肥料_list;
    const bool kept_flag = state.肥料人工选择标记;
    const long long kept_index = state.current_record_index;

    MemoryForm form(crop);
    WorkWindow w{state, form, dialogs, sink};
    for (std::size_t n = 0; n < positions.size(); ++n) {
        // The position is checked against the list as it is now. One past the end stops the whole
        // loop, so later positions get no callback either.
        const std::size_t i = positions[n];
        // The formula may add sections to the data bank, which moves the record list.
        const Json* records = soil_records(state);
        if (!records || i >= records->size()) break;
        // Shared state and form are reset before the record is shown, so nothing from the previous
        // plot carries over. The steps come last so that they win over what showing the record
        // filled in.
        state.特种肥料_list = kept_list;
        state.肥料人工选择标记 = kept_flag;
        form = first;
        show_record(w, static_cast<long long>(i));
        for (const auto& step : steps) apply_step(w, step);
        if (!each(n, i, w)) break;
    }

    state.特种肥料_list = kept_list;
    state.肥料人工选择标记 = kept_flag;
    state.current_record_index = kept_index;
}

}  // namespace

BatchSummary 批量配方(AppState& state, const WorkForm& start, int button_index,
                      const std::vector<std::size_t>& positions,
                      const std::vector<FormStep>& steps, const BatchOutput& output,
                      const BatchProgress& progress, bool count_missing_as_zero) {
    BatchSummary summary;
    summary.matched = positions.size();
    BatchDialogs dialogs;
    KeepingSink sink;
    for_each_plot(state, start, positions, steps, dialogs, sink,
                  [&](std::size_t n, std::size_t i, WorkWindow& w) {
        // Asked before any work on the plot, so a cancelled plot gets no entry: cancelling at n =
        // 3 of 10 leaves 3 entries.
        if (progress && !progress(n, positions.size())) {
            summary.cancelled = true;
            return false;
        }
        w.missing_soil_values = count_missing_as_zero ? MissingSoilValues::CountAsZero
                                                      : MissingSoilValues::Stop;
        BatchPlot plot;
        plot.index = i;
        for (const auto& level : location_levels()) plot.地点 += w.form.text(level);
        // The dialogs and the sink are shared by all plots; without clearing them, a plot could
        // take over the previous one's message or document.
        dialogs.title.clear();
        dialogs.text.clear();
        sink.document.reset();
        try {
            if (button_index == 0)
                精准配方(w);
            else
                快捷配方(w);
        } catch (const std::exception& e) {
            // An exception replaces any message noted earlier in the same run and stops only this
            // plot, not the batch.
            dialogs.title = "错误";
            dialogs.text = e.what();
        }
        if (!sink.document) {
            plot.title = dialogs.title.empty() ? "提醒" : dialogs.title;
            plot.reason = dialogs.text.empty() ? "施肥配方未能生成" : dialogs.text;
        }
        // Called for failed plots too, with a null document. The pointer refers to the sink's
        // copy, which the next plot's reset destroys, so `output` must not keep it. With no
        // `output` set, a produced document counts as written.
        std::string failure = output ? output(plot, sink.document ? &*sink.document : nullptr) : "";
        if (sink.document) {
            plot.written = failure.empty();
            if (!plot.written) plot.reason = failure;
        }
        if (plot.written) ++summary.written;
        summary.plots.push_back(std::move(plot));
        return true;
    });
    // The loop reports only before each plot, so this last call brings the progress to the full
    // total; its answer is ignored.
    if (progress && !summary.cancelled) progress(positions.size(), positions.size());
    return summary;
}

// Goes through the same loop and steps as the real batch, so the inputs match, but runs no
// formula. A plot lacking three values still adds one.
std::size_t plots_missing_soil_values(AppState& state, const WorkForm& start, int button_index,
                                      const std::vector<std::size_t>& positions,
                                      const std::vector<FormStep>& steps) {
    BatchDialogs dialogs;
    KeepingSink sink;
    std::size_t count = 0;
    for_each_plot(state, start, positions, steps, dialogs, sink,
                  [&](std::size_t, std::size_t, WorkWindow& w) {
        const FormulaInputs in =
            formula_inputs(w, button_index, state.current_crop, w.form.text("肥料形态"));
        count += in.缺少化验值.empty() ? 0 : 1;
        return true;
    });
    return count;
}

bool batch_counts_missing_as_zero(WorkWindow& w, int button_index,
                                  const std::vector<std::size_t>& positions) {
    const std::size_t n =
        plots_missing_soil_values(w.state, w.form, button_index, positions, hand_pick_steps(w));
    // With n = 0 the question is skipped and the result is false.
    return n > 0 && w.dialogs.ask_yes_no("缺少化验值",
                                         number_text(static_cast<long long>(n)) +
                                             " 个地块缺少化验值。按 0（极缺）计算？"
                                             "选“否”则跳过这些地块。");
}

// Whatever name is returned is also added to `used`, so the same set must be passed for the whole
// batch.
std::string batch_file_name(std::set<std::string>& used, const std::string& name,
                            std::size_t index) {
    if (used.insert(name).second) return name;
    const std::string ext = ".docx";
    const bool has_ext = name.size() >= ext.size() && name.ends_with(ext);
    const std::string stem = has_ext ? name.substr(0, name.size() - ext.size()) : name;
    // With "a.docx" taken and index 4 this gives "a-5.docx"; if that is taken too, the loop below
    // tries "a-5-2.docx", then "a-5-3.docx".
    const std::string numbered = stem + "-" + std::to_string(index + 1);
    std::string unique = numbered + ext;
    // A plot whose own name ends in "-N" could have taken it already.
    for (int n = 2; !used.insert(unique).second; ++n)
        unique = numbered + "-" + std::to_string(n) + ext;
    return unique;
}

std::string batch_summary_text(const BatchSummary& summary) {
    std::size_t failed = 0;
    for (const auto& p : summary.plots) failed += p.written ? 0 : 1;
    auto n = [](std::size_t v) { return number_text(static_cast<long long>(v)); };
    std::string text = "符合条件的地块：" + n(summary.matched) + "个\n已生成配方：" +
                       n(summary.written) + "个\n未生成配方：" + n(failed) + "个";
    // Plots without an entry were not reached: 10 matched and 4 entries give 6.
    if (summary.cancelled)
        text += "\n已取消，其余" + n(summary.matched - summary.plots.size()) + "个地块未处理。";
    // A long list of reasons would not fit in a message box.
    const std::size_t shown_max = 30;
    std::size_t shown = 0;
    for (const auto& p : summary.plots) {
        // Past the limit, failures are only counted: 35 of them give 30 lines and a closing line
        // for the other 5.
        if (p.written || shown == shown_max) continue;
        ++shown;
        text += "\n第" + n(p.index + 1) + "条（" + p.地点 + "）：" + p.reason;
    }
    if (failed > shown) text += "\n……另有" + n(failed - shown) + "个地块未生成配方。";
    return text;
}

}  // namespace sendrilo
