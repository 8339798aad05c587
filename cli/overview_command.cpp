// The command "overview": how many of the selected plots lie below the crop's critical values,
// as a table, JSON lines or a workbook with charts.

#include "cli/command.h"

#include "core/formula/soil_overview.h"
#include "core/model/location_match.h"
#include "core/model/locations.h"
#include "documents/overview_workbook.h"

namespace sendrilo::cli {

namespace {

// A missing value becomes null, so the key stays present on the line.
Json optional_number(const std::optional<double>& v) {
    return v ? Json(*v) : Json(nullptr);
}

// Prints first and writes the workbook afterwards, so a workbook that can't be written still
// leaves the figures on stdout, with a failure status.
int run_overview(AppState& state, const std::vector<Assignment>& where, bool json,
                 const std::optional<std::filesystem::path>& out) {
    // One selection feeds both the figures and the count in the title, so the two agree.
    const std::vector<std::size_t> chosen = select_records(state, where);
    const auto overview = 土壤概况统计(state.bank.content(), state.current_crop, chosen);

    // One entry per location level, blank where --where doesn't name it. If a level is given
    // twice, the last text wins; a name that isn't a location level is left out of the title.
    std::vector<std::string> texts(location_levels().size());
    for (const auto& [level, text] : where)
        if (const auto l = location_level(level)) texts[*l] = text;
    const std::string title = overview_title(texts, chosen.size());
    // Finding no records is not itself an error: the message goes to stderr, and the output still
    // follows.
    if (chosen.empty())
        put_err(where.empty() ? "数据库中没有土壤记录。\n" : "没有符合条件的土壤记录。\n");

    std::string text;
    if (json) {
        for (const auto& v : overview) {
            Json line = Json::object();
            line["名称"] = v.名称;
            line["键"] = v.键;
            line["单位"] = v.单位;
            line["临界值"] = optional_number(v.临界值);
            line["总数"] = static_cast<long long>(v.总数);
            line["缺失"] = static_cast<long long>(v.缺失);
            // This is a count, so it is converted here to stay an integer; optional_number would
            // make it a double.
            line["低于临界"] =
                v.低于临界 ? Json(static_cast<long long>(*v.低于临界)) : Json(nullptr);
            line["比例"] = optional_number(v.比例);
            line["最小"] = optional_number(v.最小);
            line["中位"] = optional_number(v.中位);
            line["最大"] = optional_number(v.最大);
            text += json_line(line);
        }
    } else {
        text += title + "\n";
        const auto& columns = overview_columns();
        // The tab goes before each cell but the first, so no separator is left at the end of the
        // line.
        for (std::size_t c = 0; c < columns.size(); ++c) text += (c ? "\t" : "") + columns[c];
        text += '\n';
        for (const auto& v : overview) {
            const auto row = overview_row(v);
            for (std::size_t c = 0; c < row.size(); ++c) text += (c ? "\t" : "") + row[c];
            text += '\n';
        }
    }
    put_out(text);

    if (out) {
        SaveResult saved = write_overview_workbook(overview, title, *out);
        if (!saved) {
            put_err("错误：" + saved.reason + "\n");
            return kExitFailure;
        }
        if (!saved.note.empty()) put_err("提醒：" + saved.note + "\n");
    }
    return 0;
}

class OverviewCommand : public Command {
  public:
    CLI::App* declare(CLI::App& app) override {
        auto* cmd = app.add_subcommand("overview", "土壤概况：各养分低于临界值的地块数和分布");
        // One value for each --where; without this the parser could take the words after it as
        // further filters.
        cmd->add_option("--where", where_texts_, "按地点筛选：级别=文本")->allow_extra_args(false);
        cmd->add_flag("--json", json_, "每个土壤养分输出一行 JSON");
        cmd->add_option("--out", out_, "另写带图表的工作簿 FILE.xlsx");
        return cmd;
    }

    // Parsed once, before the bank is loaded; run() uses only the parsed form.
    void check() override {
        for (const auto& w : where_texts_) where_.push_back(parse_assignment("--where", w));
    }

    int run(AppState& state, CliDialogs&) override {
        std::optional<std::filesystem::path> file;
        // An empty --out means no workbook.
        if (!out_.empty()) file = std::filesystem::path(out_);
        return run_overview(state, where_, json_, file);
    }

  private:
    std::vector<std::string> where_texts_;
    std::vector<Assignment> where_;
    bool json_ = false;
    std::string out_;
};

}  // namespace

std::unique_ptr<Command> overview_command() {
    return std::make_unique<OverviewCommand>();
}

}  // namespace sendrilo::cli
