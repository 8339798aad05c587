// The data bank commands: listing records, import, export and the backup history.

#include <system_error>

#include "app/cli.h"
#include "core/nutrient_text.h"
#include "core/startup.h"
#include "documents/soil_table.h"

namespace sendrilo::cli {

namespace fs = std::filesystem;

namespace {

// A cell of the readable table: tabs and line breaks inside a value would break its rows.
std::string cell_text(const Json* value) {
    if (!value) return "";
    std::string s = value_text(*value);
    for (char& c : s)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return s;
}

bool make_folder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec && !fs::is_directory(folder)) {
        put_err("错误：无法建立文件夹 " + folder.string() + "：" + os_reason(ec.value()) + "\n");
        return false;
    }
    return true;
}

}  // namespace

int run_records(AppState& state, const std::vector<Assignment>& where, bool json) {
    std::vector<std::size_t> chosen = select_records(state, where);
    if (chosen.empty()) {
        put_err(where.empty() ? "数据库中没有土壤记录。\n" : "没有符合条件的土壤记录。\n");
        return 0;
    }
    const Json& records = state.data_bank_施肥["土壤养分"];
    const auto& keys = soil_record_keys();
    std::string out;
    if (!json) {
        out += "记录";
        for (const auto& k : keys) out += "\t" + k;
        out += '\n';
    }
    for (std::size_t i : chosen) {
        const Json& record = records[i];
        if (json) {
            Json line = Json::object();
            line["记录"] = static_cast<long long>(i + 1);
            if (record.is_object())
                for (auto it = record.begin(); it != record.end(); ++it)
                    if (it.key() != "记录") line[it.key()] = it.value();
            out += json_line(line);
        } else {
            out += std::to_string(i + 1);
            for (const auto& k : keys) {
                const Json* v = nullptr;
                if (record.is_object()) {
                    auto it = record.find(k);
                    if (it != record.end()) v = &*it;
                }
                out += "\t" + cell_text(v);
            }
            out += '\n';
        }
        if (out.size() > (1 << 16)) {
            put_out(out);
            out.clear();
        }
    }
    put_out(out);
    return 0;
}

int run_import(AppState& state, const std::vector<fs::path>& files) {
    int status = 0;
    bool any_read = false;
    for (const auto& file : files) {
        Progress progress("导入 " + file.string(), 100);
        ImportCounts counts = import_soil_table(state, file, [&progress](int percent) {
            progress.update(static_cast<std::size_t>(percent));
        });
        progress.finish();
        if (counts.read > 0) any_read = true;
        if (!counts.reason.empty()) {
            put_err(file.string() + "：未导入任何记录：" + counts.reason + "\n");
            status = kExitFailure;
            continue;
        }
        std::string line = file.string() + "：追加 " + std::to_string(counts.appended) +
                           " 条记录，跳过 " + std::to_string(counts.skipped) + " 条重复记录";
        if (counts.appended == 0 && counts.skipped > 0) line += "（所有记录都已在数据库中）";
        put_out(line + "\n");
    }
    // As after the work window's import: the last record becomes the current one.
    if (any_read) {
        const Json& bank = state.data_bank_施肥;
        auto it = bank.find("土壤养分");
        if (it != bank.end() && it->is_array() && !it->empty())
            state.current_record_index = static_cast<long long>(it->size()) - 1;
    }
    SaveResult saved = 保存数据库(state);
    if (!saved) {
        put_err("错误：数据库未能保存：" + saved.reason + "\n");
        return kExitFailure;
    }
    return status;
}

int run_export(AppState& state, const fs::path& folder) {
    if (!make_folder(folder)) return kExitFailure;
    SaveResult r = export_soil_table(state, folder);
    if (!r) {
        put_err("错误：" + r.reason + "\n");
        return kExitFailure;
    }
    std::size_t n = 0;
    auto it = state.data_bank_施肥.find("土壤养分");
    if (it != state.data_bank_施肥.end() && it->is_array()) n = it->size();
    put_out("已导出 " + std::to_string(n) + " 条记录到 " + (folder / kExportFileName).string() +
            "\n");
    return 0;
}

int run_backup(AppState& state) {
    SaveResult r = 备份数据(state);
    if (!r) {
        put_err("错误：备份失败：" + r.reason + "\n");
        return kExitFailure;
    }
    auto stamps = backup_timestamps(state);
    put_out("已完成数据备份！" + (stamps.empty() ? std::string() : " " + stamps.back()) + "\n");
    return 0;
}

int run_backups(AppState& state) {
    std::string out;
    for (const auto& t : backup_timestamps(state)) out += t + "\n";
    put_out(out);
    return 0;
}

int run_restore(AppState& state, const std::string& timestamp) {
    if (!数据还原(state, timestamp)) {
        put_err("错误：备份历史中没有时间为“" + timestamp +
                "”的数据，未还原任何内容。可用 backups 命令列出备份时间。\n");
        return kExitFailure;
    }
    SaveResult saved = 保存数据库(state);
    if (!saved) {
        put_err("错误：数据已还原，但数据库未能保存：" + saved.reason + "\n");
        return kExitFailure;
    }
    put_out("已完成数据还原！\n");
    return 0;
}

}  // namespace sendrilo::cli
