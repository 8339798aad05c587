/*
 * Takes a soil table from file choice to stored records. import_records reads the file into a
 * plan, lets the optional preview change it, turns it into records and passes them to renew_data,
 * which appends them and moves the form to the last record. Cancelling at either dialog ends the
 * command before anything is appended.
 */
#include "core/presenters/work_import.h"

#include "core/model/locations.h"
#include "core/presenters/record_display.h"

namespace sendrilo {

ImportCounts renew_data(WorkWindow& w, const Json& records, const RecordKeys* compared) {
    if (!records.is_array() || records.empty()) return {};
    ImportCounts counts = append_soil_records(w.state, records, compared);
    // The failure is shown here and the form is left alone; import_records sees the same reason
    // and returns without a second message.
    if (!counts.reason.empty()) {
        w.dialogs.error("错误", counts.reason);
        return counts;
    }
    const RecordTable& soil = *w.state.bank.records();
    w.form.set_choices("省", combo_value(soil));
    // Cast before subtracting to stay signed: 12 records give index 11. The last record is shown
    // even when all the imported ones were skipped.
    w.state.current_record_index = static_cast<long long>(soil.size()) - 1;
    show_record(w, w.state.current_record_index);
    return counts;
}

void import_records(WorkWindow& w, const ImportPreview& preview, const ImportProgress& progress) {
    static const std::vector<FileFilter> filters{{"所有", "*"},
                                                 {"xlsx", "*.xlsx"},
                                                 {"xlsx", "*.xls"},
                                                 {"ods", "*.ods"},
                                                 {"CSV", "*.csv"},
                                                 {"文本文件", "*.txt"}};
    auto file = w.dialogs.choose_open_file("导入数据", w.state.home, filters);
    if (!file) return;
    std::string path = file->string();
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    const std::string name = std::filesystem::path(path).filename().string();
    // An import that adds nothing must say so: a silent one looks like success.
    auto nothing = [&](const std::string& reason) {
        w.dialogs.warning("提醒", "没有导入任何记录（追加 0 条，跳过 0 条）。\n文件“" + name +
                                      "”：" + reason);
    };
    ImportPlan plan;
    // Only these two failures become a message; other exceptions pass to the caller.
    try {
        ImportOptions options;
        options.data_folder = w.state.back_path;
        plan = plan_import(path, options, progress);
    } catch (const TableError& e) {
        return nothing(e.what());
    } catch (const std::bad_alloc&) {
        return nothing("内存不足，文件无法读取");
    }
    // The preview gets the plan by reference, so its corrections reach plan_records below. An
    // empty std::function tests false and skips this step.
    if (preview) {
        if (!preview(plan)) return;
        // A correction the user made is offered again for tables with the same header.
        if (plan.source.format != TableFormat::json && !w.state.read_only &&
            !w.state.back_path.empty())
            remember_mapping(w.state.back_path, plan);
    }
    // Must follow the preview, or the records would come from the uncorrected plan.
    PlannedRecords planned = plan_records(plan);
    if (planned.records.empty()) return nothing("文件中没有数据记录");
    ImportCounts counts = renew_data(w, planned.records, compared_keys(planned));
    if (!counts.reason.empty()) return;
    std::string report = import_report(plan, planned, counts);
    // Nothing appended without a reason is not an error, but it is shown as a warning so that it
    // stands out.
    if (counts.appended == 0)
        w.dialogs.warning("提醒", report);
    else
        w.dialogs.information("导入数据", report);
}

}  // namespace sendrilo
