// records: the soil records, as a table or as JSON lines.

#include <cstdio>

#include "cli/command.h"
#include "core/model/nutrient_text.h"
#include "core/model/utf8.h"

namespace sendrilo::cli {

namespace {

// A cell of the readable table: tabs and line breaks inside a value would break its rows (other
// control characters are shown as \u001b and the like by put_out).
std::string cell_text(const Json* value) {
    if (!value) return "";
    const std::string s = value_text(*value);
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        // The start of each character is kept so that an ordinary one is copied as its original
        // bytes. The loop has no step of its own and relies on next_code_point moving i forward.
        const std::size_t start = i;
        const auto point = next_code_point(s, i);
        if (!point) {
            // Bytes that do not decode become U+FFFD, so the cell stays valid UTF-8.
            out += "\xEF\xBF\xBD";
        } else if (*point == '\t' || *point == '\n' || *point == '\r') {
            out += ' ';
        } else {
            out.append(s, start, i - start);
        }
    }
    return out;
}

class RecordsCommand : public Command {
  public:
    CLI::App* declare(CLI::App& app) override {
        auto* cmd = app.add_subcommand("records", "列出土壤记录");
        cmd->add_option("--where", where_texts_, "按地点筛选：级别=文本（省 市 县 乡 村 屯 地块）")
            ->allow_extra_args(false);
        cmd->add_flag("--json", json_, "每条记录输出一行 JSON");
        return cmd;
    }

    // Must come before run, which reads only where_: without it the filters given would be
    // ignored. It appends, so a second call would double them.
    void check() override {
        for (const auto& w : where_texts_) where_.push_back(parse_assignment("--where", w));
    }

    int run(AppState& state, CliDialogs&) override {
        std::vector<std::size_t> chosen = select_records(state, where_);
        if (chosen.empty()) {
            // With no filter given, an empty choice means there are no records at all. Finding
            // nothing still counts as success.
            put_err(where_.empty() ? "数据库中没有土壤记录。\n" : "没有符合条件的土壤记录。\n");
            return 0;
        }
        const RecordTable& records = *state.bank.records();
        const auto& keys = soil_record_keys();
        std::string out;
        if (!json_) {
            out += "记录";
            for (const auto& k : keys) out += "\t" + k;
            out += '\n';
        }
        for (std::size_t i : chosen) {
            const Json& record = records[i];
            if (json_) {
                Json line = Json::object();
                // Numbers count from 1, so position 0 is shown as 1. A field of the same name
                // inside the record is skipped below, as it would overwrite this number.
                line["记录"] = static_cast<long long>(i + 1);
                if (record.is_object())
                    for (auto it = record.begin(); it != record.end(); ++it)
                        if (it.key() != "记录") line[it.key()] = it.value();
                out += json_line(line);
            } else {
                out += std::to_string(i + 1);
                for (const auto& k : keys) {
                    // Stays null when the record is not an object or lacks the key; the cell is
                    // then empty and later columns keep their place under the header.
                    const Json* v = nullptr;
                    if (record.is_object()) {
                        auto it = record.find(k);
                        if (it != record.end()) v = &*it;
                    }
                    out += "\t" + cell_text(v);
                }
                out += '\n';
            }
            // Output is handed on once it passes 65536 bytes, which bounds memory on a large bank.
            // The test comes after a whole row, so no row is split; the rest goes out after the
            // loop.
            if (out.size() > (1 << 16)) {
                put_out(out);
                out.clear();
            }
        }
        put_out(out);
        return 0;
    }

  private:
    std::vector<std::string> where_texts_;
    std::vector<Assignment> where_;
    bool json_ = false;
};

}  // namespace

std::unique_ptr<Command> records_command() {
    return std::make_unique<RecordsCommand>();
}

}  // namespace sendrilo::cli
