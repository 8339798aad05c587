// The work window's import and export commands.

#include "core/locations.h"
#include "core/record_display.h"
#include "core/startup.h"
#include "documents/soil_table.h"

namespace sendrilo {

// Appends the records to the data bank, then refills the province choices and moves the form to
// the end of the table. When the append gives a reason, only the error dialog appears and the form
// keeps its choices and current record.
void renew_data(WorkWindow& w, const Json& records) {
    if (!records.is_array() || records.empty()) return;
    ImportCounts counts = append_soil_records(w.state, records);
    if (!counts.reason.empty()) {
        w.dialogs.error("错误", counts.reason);
        return;
    }
    const Json& soil = w.state.data_bank_施肥["土壤养分"];
    w.form.set_choices("省", combo_value(soil));
    // Indexes start at 0, so 120 records select 119. The cast comes before the subtraction because
    // the size is unsigned and 0 - 1 would wrap.
    w.state.current_record_index = static_cast<long long>(soil.size()) - 1;
    show_record(w, w.state.current_record_index);
}

void 导入数据(WorkWindow& w, const ImportProgress& progress) {
    static const std::vector<FileFilter> filters{{"所有", "*"},
                                                 {"xlsx", "*.xlsx"},
                                                 {"xlsx", "*.xls"},
                                                 {"CSV", "*.csv"},
                                                 {"文本文件", "*.txt"}};
    auto file = w.dialogs.choose_open_file("导入数据", w.state.home, filters);
    if (!file) return;
    std::string path = file->string();
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    renew_data(w, 获取数据(path, progress));
}

// Works without dialogs and, unlike 导出数据, gives up before writing the workbook when the data bank
// cannot be saved.
SaveResult export_soil_table(AppState& state, const std::filesystem::path& folder) {
    auto table = 耕地参数表(state);
    state.data_change = 1;
    SaveResult saved = 保存数据库(state);
    if (!saved) return saved;
    return write_soil_workbook(table, folder / kExportFileName);
}

void 导出数据(WorkWindow& w) {
    auto table = 耕地参数表(w.state);
    w.state.data_change = 1;
    SaveResult saved = 保存数据库(w.state);
    // The workbook can still be written; the user must know the data bank was not.
    if (!saved) w.dialogs.error("错误", saved.reason);
    auto folder = w.dialogs.choose_folder("选择保存耕地参数表的文件夹", w.state.back_path);
    // Cancelling here skips only the workbook; the data bank save has already been attempted.
    if (!folder) return;
    auto file = *folder / kExportFileName;
    SaveResult written = write_soil_workbook(table, file);
    // Returning keeps the desktop from opening an older workbook of the same name as if it were
    // the new export.
    if (!written) {
        w.dialogs.error("打开文件错误", written.reason);
        return;
    }
    if (!w.dialogs.open_with_desktop(file))
        w.dialogs.error("打开文件错误", "无法用关联程序打开“" + file.string() + "”");
}

}  // namespace sendrilo
