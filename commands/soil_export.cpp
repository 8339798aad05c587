// The export saves the data bank first, since it rewrites the soil values.

#include "commands/soil_export.h"

#include <future>

#include "core/databank/startup.h"

namespace sendrilo {

SaveResult export_soil_table(AppState& state, const std::filesystem::path& folder,
                             std::string* note) {
    store_soil_values_as_numbers(state);
    const SoilExportRows rows(state);
    // The workbook holds the same values as the data bank file, only numbers as numbers. The
    // rows are a copy of the records, so the bank is saved on another thread meanwhile.
    auto saving = std::async(std::launch::async, [&state] { return 保存数据库(state); });
    SaveResult written = write_soil_workbook(rows, folder / kExportFileName);
    const SaveResult saved = saving.get();
    if (written && !saved && note) *note = "数据库未能保存（" + saved.reason + "），导出不受影响";
    return written;
}

void 导出数据(AppState& state, Dialogs& dialogs, const ExportProgress& progress,
             const std::vector<std::size_t>* positions) {
    store_soil_values_as_numbers(state);
    const SoilExportRows rows(state, positions);
    SaveResult saved = 保存数据库(state);
    // The soil values were rewritten in memory; a workbook from a data bank that is not on
    // disk would differ from what the next start shows.
    if (!saved) {
        dialogs.error("错误", "数据库未能保存，未导出：" + saved.reason);
        return;
    }
    auto folder = dialogs.choose_folder("选择保存耕地参数表的文件夹", state.back_path);
    if (!folder) return;
    auto file = *folder / kExportFileName;
    SaveResult written = write_soil_workbook(rows, file, progress);
    if (!written) {
        if (written.reason != kExportCancelled) dialogs.error("打开文件错误", written.reason);
        return;
    }
    dialogs.information("导出数据", "已导出 " + std::to_string(rows.size() - 1) +
                                          " 条记录到“" + file.string() + "”。");
    if (!dialogs.open_with_desktop(file))
        dialogs.error("打开文件错误", "无法用关联程序打开“" + file.string() + "”");
}

}  // namespace sendrilo
