#include "core/batch_formula.h"

#include <exception>

#include "core/formula.h"
#include "core/location_filter.h"
#include "core/locations.h"
#include "core/number_text.h"

namespace sendrilo {

namespace {

// Collects what the formula would have shown in a message box: in a batch these are the
// reasons a plot got no document, not questions for the user.
class BatchDialogs : public Dialogs {
  public:
    std::string last;
    void information(const std::string& title, const std::string& text) override {
        note(title, text);
    }
    void warning(const std::string& title, const std::string& text) override { note(title, text); }
    void error(const std::string& title, const std::string& text) override { note(title, text); }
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
    void note(const std::string& title, const std::string& text) {
        last = title.empty() ? text : title + "：" + text;
    }
};

// Hands each document to the writer and keeps its answer.
class WritingSink : public FormulaDocumentSink {
  public:
    explicit WritingSink(const BatchWriter& write) : write_(write) {}
    int handed = 0;
    std::string failure;
    bool keep = false;  // keeps the document for BatchPlotDone
    std::optional<FormulaDocument> kept;
    void data_to_docx(const FormulaDocument& document) override {
        ++handed;
        failure = write_(document);
        if (keep) kept = document;
    }

  private:
    const BatchWriter& write_;
};

// Writes a record into the copy of the form the way the formula reads it: a missing value reads
// as nothing rather than leaving the previous plot's value behind.
void write_plot(WorkForm& form, const std::string& crop, const Json& record) {
    for (const auto& level : location_levels()) form.set_text(level, location_text(record, level));
    for (const auto& f : soil_fields(crop)) {
        const Json* v = nullptr;
        if (record.is_object()) {
            auto it = record.find(f.record_key);
            if (it != record.end()) v = &*it;
        }
        if (v && v->is_number_integer())
            form.set_text(f.field, number_text(v->get<long long>()));
        else if (v && v->is_number())
            form.set_number(f.field, v->get<double>());
        else if (v && v->is_string())
            form.set_text(f.field, v->get<std::string>());
        else
            form.set_text(f.field, "");
    }
}

}  // namespace

std::vector<std::string> form_locations(const WorkForm& form) {
    std::vector<std::string> out;
    for (const auto& level : location_levels()) out.push_back(form.text(level));
    return out;
}

BatchSummary 批量配方(WorkWindow& w, int button_index, const std::vector<std::string>& where,
                      const BatchWriter& write, const BatchProgress& progress,
                      const BatchPlotDone& done) {
    BatchSummary summary;
    const Json* records = soil_records(w.state);
    if (!records) return summary;
    const auto positions = matching_records(*records, where);
    summary.matched = positions.size();

    const std::string& crop = w.state.current_crop;
    MemoryForm form(crop);
    const auto specs = work_form_fields(crop);
    for (const auto& field_spec : specs) {
        form.set_text(field_spec.name, w.form.text(field_spec.name));
        form.set_choices(field_spec.name, w.form.choices(field_spec.name));
    }
    // Every plot starts from the panel as the user left it: the formula may replace fertilisers.
    std::vector<std::string> panel;
    for (const auto& field_spec : specs) panel.push_back(form.text(field_spec.name));
    const int hand_picked = w.state.肥料人工选择标记;

    BatchDialogs dialogs;
    WritingSink sink(write);
    sink.keep = static_cast<bool>(done);
    WorkWindow batch{w.state, form, dialogs, sink};

    for (std::size_t n = 0; n < positions.size(); ++n) {
        if (progress && !progress(n, positions.size())) {
            summary.cancelled = true;
            break;
        }
        const std::size_t i = positions[n];
        for (std::size_t f = 0; f < specs.size(); ++f) form.set_text(specs[f].name, panel[f]);
        w.state.肥料人工选择标记 = hand_picked;
        // The formula may add sections to the data bank, which moves the record list.
        records = soil_records(w.state);
        if (!records || i >= records->size()) break;
        write_plot(form, crop, (*records)[i]);

        BatchPlot plot;
        plot.index = i;
        for (const auto& level : location_levels()) plot.地点 += form.text(level);
        dialogs.last.clear();
        sink.handed = 0;
        sink.failure.clear();
        sink.kept.reset();
        try {
            施肥配方(batch, button_index, crop, form.text("肥料形态"));
        } catch (const std::exception& e) {
            dialogs.last = e.what();
        }
        plot.written = sink.handed > 0 && sink.failure.empty();
        if (!plot.written) {
            plot.reason = !sink.failure.empty() ? sink.failure : dialogs.last;
            if (plot.reason.empty()) plot.reason = "未生成配方";
        }
        if (plot.written) ++summary.written;
        if (done) done(plot, sink.kept ? &*sink.kept : nullptr);
        summary.plots.push_back(std::move(plot));
    }
    if (progress && !summary.cancelled) progress(positions.size(), positions.size());
    return summary;
}

std::string batch_summary_text(const BatchSummary& summary) {
    std::size_t failed = 0;
    for (const auto& p : summary.plots) failed += p.written ? 0 : 1;
    auto n = [](std::size_t v) { return number_text(static_cast<long long>(v)); };
    std::string text = "符合条件的地块：" + n(summary.matched) + "个\n已生成配方：" +
                       n(summary.written) + "个\n未生成配方：" + n(failed) + "个";
    if (summary.cancelled)
        text += "\n已取消，其余" + n(summary.matched - summary.plots.size()) + "个地块未处理。";
    // A long list of reasons would not fit in a message box.
    const std::size_t shown_max = 30;
    std::size_t shown = 0;
    for (const auto& p : summary.plots) {
        if (p.written || shown == shown_max) continue;
        ++shown;
        text += "\n第" + n(p.index + 1) + "条（" + p.地点 + "）：" + p.reason;
    }
    if (failed > shown) text += "\n……另有" + n(failed - shown) + "个地块未生成配方。";
    return text;
}

}  // namespace sendrilo
