/*
 * Reads a table file the user picks, appends the records the data bank lacks and moves the window
 * to the bank's last record. A failed append is reported where it happens, a file that yields
 * nothing new by the command itself.
 */
#include "commands/soil_import.h"

#include "core/locations.h"
#include "core/record_display.h"

namespace sendrilo {

ImportCounts renew_data(WorkWindow& w, const Json& records) {
    if (!records.is_array() || records.empty()) return {};
    ImportCounts counts = append_soil_records(w.state, records);
    if (!counts.reason.empty()) {
        w.dialogs.error("错误", counts.reason);
        return counts;
    }
    // Without a reason the table exists and is not empty: each incoming record was either appended
    // or equals one already there, so the index below is never -1.
    const Json& soil = *w.state.bank.records();
    w.form.set_choices("省", combo_value(soil));
    // Also moves when all were duplicates; with 5 records held and 2 appended it becomes 6.
    w.state.current_record_index = static_cast<long long>(soil.size()) - 1;
    show_record(w, w.state.current_record_index);
    return counts;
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
    SoilTableRead read = read_soil_table(path, progress);
    // An import that adds nothing must say so: a silent one looks like success.
    if (read.records.empty()) {
        w.dialogs.warning("提醒", "没有导入任何记录（追加 0 条，跳过 0 条）。\n文件“" +
                                      std::filesystem::path(path).filename().string() +
                                      "”：" + read.reason);
        return;
    }
    ImportCounts counts = renew_data(w, read.records);
    // A set reason means renew_data has already shown its error, so a second message is held back.
    if (counts.appended == 0 && counts.reason.empty())
        w.dialogs.warning("提醒", "没有追加任何记录（追加 0 条，跳过 " +
                                      std::to_string(counts.skipped) +
                                      " 条）：文件中的记录都已在数据库中。");
}

}  // namespace sendrilo
