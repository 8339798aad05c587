// The export saves the data bank first, since it rewrites the soil values.

#include "commands/soil_export.h"

#include <future>

#include "core/databank/startup.h"

namespace sendrilo {

namespace {

std::string unsaved_bank_note(const SaveResult& saved) {
    return "数据库未能保存（" + saved.reason + "），导出不受影响";
}

}  // namespace

SaveResult export_soil_table(AppState& state, const std::filesystem::path& folder,
                             std::string* note) {
    store_soil_values_as_numbers(state);
    const SoilExportRows rows(state);
    // The workbook holds the same values as the data bank file, only numbers as numbers. The
    // rows are a copy of the records, so the bank is saved on another thread meanwhile.
    auto saving = std::async(std::launch::async, [&state] { return save_bank(state); });
    SaveResult written = write_soil_workbook(rows, folder / kExportFileName);
    const SaveResult saved = saving.get();
    if (written && note) *note = saved ? saved.note : unsaved_bank_note(saved);
    return written;
}

void export_records(AppState& state, Dialogs& dialogs, const ExportProgress& progress,
             const std::vector<std::size_t>* positions) {
    store_soil_values_as_numbers(state);
    const SoilExportRows rows(state, positions);
    // A data bank that cannot be saved (a read-only data folder) does not stop the export,
    // which writes elsewhere; the result says it, and closing the window offers the way out.
    const SaveResult saved = save_bank(state);
    auto folder = dialogs.choose_folder("选择保存耕地参数表的文件夹", state.back_path);
    if (!folder) return;
    auto file = *folder / kExportFileName;
    SaveResult written = write_soil_workbook(rows, file, progress);
    if (!written) {
        if (written.reason != kExportCancelled) dialogs.error("打开文件错误", written.reason);
        return;
    }
    std::string text = "已导出 " + std::to_string(rows.size() - 1) + " 条记录到“";
    text += file.string();
    text += "”。";
    for (const std::string& line :
         {written.note, saved ? saved.note : unsaved_bank_note(saved)})
        if (!line.empty()) text.append("\n").append(line);
    if (saved && saved.note.empty())
        dialogs.information("导出数据", text);
    else
        dialogs.warning("导出数据", text);
    if (!dialogs.open_with_desktop(file))
        dialogs.error("打开文件错误", "无法用关联程序打开“" + file.string() + "”");
}

}  // namespace sendrilo
