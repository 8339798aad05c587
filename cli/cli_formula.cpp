// The batch formula: for each chosen record, the request of a work window freshly opened on it
// with the options applied in order, then the formula, by the batch rule the work window uses
// as well. The data bank is never saved.

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <system_error>
#include <set>

#include "cli/command.h"
#include "cli/fresh_requests.h"
#include "commands/batch_documents.h"
#include "core/formula/base_formulas.h"
#include "core/formula/batch_formula.h"
#include "core/formula/cheapest_formula.h"
#include "core/formula/fertilizer_cost.h"
#include "core/formula/formula_request.h"
#include "core/formula/formula_summary.h"
#include "core/model/locations.h"
#include "core/model/number_text.h"
#include "core/model/nutrient_text.h"
#include "core/model/soil_record.h"
#include "core/presenters/fertilizer_choice.h"
#include "core/presenters/formula.h"
#include "core/presenters/work_form.h"
#include "documents/formula_docx.h"

namespace sendrilo::cli {

namespace fs = std::filesystem;

namespace {

// One change to the form, in command-line order.
struct FormAction {
    bool pick = false;  // pick from the drop-down (runs the handler) or write the text as it is
    std::string field;
    std::string text;
};

struct FormulaOptions {
    std::optional<long long> record;  // 1-based
    bool all = false;
    std::vector<Assignment> where;
    int kind = 0;  // 0 precise, 1 quick
    std::vector<FormAction> actions;
    std::optional<std::filesystem::path> out;
    bool json = false;
    bool allow_missing = false;  // soil values without a test count as 0
    std::optional<std::filesystem::path> summary;  // the village summary workbook
    bool cheapest = false;  // each plot with its cheapest choice; hand picks fix their slots
};

bool is_location(const std::string& field) {
    const auto& levels = location_levels();
    return std::find(levels.begin(), levels.end(), field) != levels.end();
}

// A nutrient slot's whole list for the content type. The drop-down leaves out what would push
// the soil's pH the wrong way; a name asked for by hand is still a fertiliser the catalogue
// knows, so it is picked as the user could type it.
std::vector<std::string> catalogue_list(const AppState& state, const PanelSlot& slot,
                                        const std::string& content_type) {
    if (!slot.list) return {};
    return sort_catalogue(state.bank.catalogue(list_catalogue_type(content_type))).*(slot.list);
}

bool listed(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// The request of a work window freshly opened on a plot, before any option: its settings row
// and the plot's default fertilisers for its soil. A request depends on the plot only through its
// pH and whether it avoids chloride, so the settings row is made once and the default choice
// once for each of those.
class FreshRequests {
  public:
    FreshRequests(const AppState& state, FormulaKind kind) : state_(state) {
        MemoryForm form(state.current_crop);
        设置目标产量(form, state.current_crop);
        base_.kind = kind;
        base_.作物 = state.current_crop;
        base_.肥料形态 = form.text("肥料形态");
        base_.养分含量 = form.text("养分含量");
        base_.目标产量 = form.number("目标产量");
        base_.行穴距 = form.text("行穴距");
    }
    FormulaRequest operator()(const SoilRecord& record) {
        FormulaRequest r = base_;
        const ChoiceSoil soil = choice_soil(state_.bank.content(), r.作物, record);
        auto choose = [&] { return 默认肥料(state_.bank.content(), r.作物, r.养分含量, soil); };
        if (std::isnan(soil.pH)) {  // no key to keep it under
            r.choice = choose();
            return r;
        }
        auto [it, added] = choices_.try_emplace({soil.pH, soil.避免含氯});
        if (added) it->second = choose();
        r.choice = it->second;
        return r;
    }

  private:
    const AppState& state_;
    FormulaRequest base_;
    std::map<std::pair<double, bool>, FertiliserChoice> choices_;
};

// One option applied to the plot's request (or, for a soil value or a location, its record),
// as the window's widget of that name would take it. `check`: a pick the lists lack is an error.
void apply(const AppState& state, const FormAction& a, SoilRecord& record, FormulaRequest& r,
           bool check) {
    const PanelSlot* slot = panel_slot(a.field);
    if (a.field == "目标产量") {
        if (check && a.pick) {
            MemoryForm fresh(r.作物);
            设置目标产量(fresh, r.作物);
            const auto choices = fresh.choices(a.field);
            if (!listed(choices, a.text))
                throw UsageError("“" + a.field + "”的下拉列表中没有“" + a.text + "”；可选：" +
                                 name_list(choices));
        }
        r.目标产量 = read_number(a.text);
    } else if (a.field == "行穴距") {
        r.行穴距 = a.text;
    } else if (a.field == "肥料形态" || a.field == "养分含量") {
        if (a.field == "肥料形态") r.肥料形态 = a.text;
        if (a.field == "养分含量") r.养分含量 = a.text;
        if (!a.pick) return;
        // The other setting follows and the panel is made again for the new content type.
        if (a.field == "肥料形态") r.养分含量 = content_type_of(a.text);
        if (a.field == "养分含量") r.肥料形态 = form_of(a.text);
        r.choice = 默认肥料(state.bank.content(), r.作物, r.养分含量,
                           choice_soil(state.bank.content(), r.作物, record), &r.choice);
    } else if (slot && !a.pick) {
        r.choice.panel[panel_index(slot->combo)].肥料 = a.text;
    } else if (slot && !slot->nutrient) {
        toggle_特种肥料(r.choice, a.text, state.bank.content(), r.养分含量);
        r.人工选择 = true;
    } else if (slot) {
        const std::size_t i = panel_index(slot->combo);
        if (check && !listed(r.choice.panel[i].choices, a.text)) {
            auto known = catalogue_list(state, *slot, r.养分含量);
            if (!listed(known, a.text)) {
                if (known.empty()) known = r.choice.panel[i].choices;
                throw UsageError("“" + a.field + "”的下拉列表中没有“" + a.text + "”；可选：" +
                                 (known.empty() ? std::string("（空）") : name_list(known)));
            }
        }
        pick_fertiliser(r.choice, i, a.text,
                        catalogue_content_text(state.bank.content(), a.text, r.养分含量));
        r.人工选择 = true;
    } else if (const SoilValueInfo* v = soil_value_by_field(a.field)) {
        record.value(*v) = SoilValue::of_text(a.text);
    } else if (is_location(a.field)) {
        const auto& levels = location_levels();
        record.地点[static_cast<std::size_t>(std::find(levels.begin(), levels.end(), a.field) -
                                             levels.begin())] = a.text;
    } else {
        for (const auto& p : fertilizer_panel())
            if (a.field == p.content) r.choice.panel[panel_index(p.combo)].养分 = a.text;
    }
}

std::string readable(long long number, const FormulaDocument& doc) {
    std::string out = "记录 " + std::to_string(number) + "：" + doc.地点 + "\n" +
                      formula_title(doc) + "（目标产量 " + number_text(doc.目标产量) +
                      " 公斤/亩）\n";
    for (std::size_t r = 1; r < doc.data_list.size(); ++r) {
        const auto& row = doc.data_list[r];
        out += "  " + (row.empty() ? std::string() : value_text(row[0], kJsonText)) + "：";
        std::string text = row.size() > 1 ? value_text(row[1], kJsonText) : std::string();
        for (char c : text) {
            out += c;
            if (c == '\n') out += "    ";
        }
        out += '\n';
    }
    if (!doc.缺少化验值.empty()) out += missing_values_note(doc) + "\n";
    if (doc.成本) out += cost_paragraph(*doc.成本) + "\n";
    out += "注意事项：" + doc.注意事项 + "\n\n";
    return out;
}

// Checks field names and fixed choices before anything runs.
void check_actions(const std::vector<FormAction>& actions) {
    MemoryForm form;
    for (const auto& a : actions) {
        const std::string option = a.pick ? "--pick" : "--set";
        if (!form.has_field(a.field)) throw UsageError(option + "：未知的字段“" + a.field + "”");
        if (!a.pick) continue;
        if (is_location(a.field))
            throw UsageError("--pick：地点字段“" + a.field + "”用于查找记录，请用 --where " +
                             a.field + "=文本 选择记录");
        bool combo = panel_slot(a.field) || a.field == "肥料形态" || a.field == "养分含量" ||
                     a.field == "目标产量" || a.field == "行穴距";
        if (!combo) throw UsageError("--pick：字段“" + a.field + "”没有下拉列表，请用 --set");
        // The fixed lists can be checked now; the fertiliser lists depend on the catalogue.
        if (a.field == "肥料形态" || a.field == "养分含量" || a.field == "特种肥料" ||
            a.field == "行穴距") {
            auto choices = form.choices(a.field);
            if (std::find(choices.begin(), choices.end(), a.text) == choices.end())
                throw UsageError("“" + a.field + "”只能是：" + name_list(choices) + "；收到的是“" +
                                 a.text + "”");
        }
    }
}

// The slots the options fill by hand: the cheapest choice leaves them as they are.
std::array<bool, 13> hand_slots(const std::vector<FormAction>& actions) {
    std::array<bool, 13> fixed{};
    const auto& panel = fertilizer_panel();
    for (const auto& a : actions)
        for (std::size_t s = 0; s < panel.size(); ++s)
            if (a.field == panel[s].combo || a.field == panel[s].content) fixed[s] = true;
    return fixed;
}

int run_formula(AppState& state, CliDialogs& /*dialogs*/, const FormulaOptions& o) {
    const int choices = (o.record ? 1 : 0) + (o.all ? 1 : 0) + (o.where.empty() ? 0 : 1);
    if (choices != 1)
        throw UsageError("请用 --record N、--all 或 --where 级别=文本 中的一种选择记录");

    std::vector<std::size_t> chosen;
    if (o.record) {
        std::size_t n = select_records(state, {}).size();
        if (*o.record < 1 || static_cast<std::size_t>(*o.record) > n)
            throw UsageError("记录号 " + std::to_string(*o.record) + " 不存在；数据库中共有 " +
                             std::to_string(n) + " 条记录");
        chosen.push_back(static_cast<std::size_t>(*o.record - 1));
    } else {
        chosen = select_records(state, o.where);
    }
    if (chosen.empty()) {
        put_err(o.all ? "数据库中没有土壤记录。\n" : "没有符合条件的土壤记录。\n");
        return 0;
    }

    if (o.out && !make_folder(*o.out)) return kExitFailure;

    // Every plot gets the request of a window freshly opened on it, then the options in order.
    // A name that no list offers is found out here, on the current record, before any plot is
    // computed.
    const FormulaKind kind = o.kind == 1 ? FormulaKind::快捷 : FormulaKind::精准;
    auto fresh = std::make_shared<FreshRequests>(state, kind);
    const PlotRequest plain = [&state, &o, fresh](SoilRecord& record) {
        FormulaRequest r = (*fresh)(record);
        for (const auto& a : o.actions) apply(state, a, record, r, false);
        return r;
    };
    // The batch runs one plot at a time: its output reads the search of the plot just asked.
    CheapestBatch cheapest(plain, state.bank.content(), hand_slots(o.actions));
    std::optional<double> start_yield;
    {
        const RecordTable* records = state.bank.records();
        const long long current = state.current_record_index;
        SoilRecord record = records && current >= 0 &&
                                    current < static_cast<long long>(records->size())
                                ? soil_record((*records)[static_cast<std::size_t>(current)])
                                : SoilRecord{};
        FormulaRequest r = (*fresh)(record);
        start_yield = r.目标产量;
        for (const auto& a : o.actions) apply(state, a, record, r, true);
    }

    // Without any price in the data bank the lines stay as they were before prices existed.
    const bool priced_bank = bank_has_prices(state.bank.content());
    if (o.cheapest && !priced_bank)
        throw UsageError("数据库中没有任何肥料单价，无法选出省钱配方；请先在设置中填写单价或用 prices import 导入价格表");
    // The searches run ahead of the batch from here on: nothing else asks for a request.
    const PlotRequest request_for = o.cheapest ? cheapest.requests(chosen) : plain;
    BatchTargets targets;
    targets.folder = o.out;
    targets.summary_file = o.summary;
    targets.info = {state.app_name, state.version_number, 中文时间()};
    targets.start_yield = start_yield;
    targets.cheapest = o.cheapest;

    int status = 0;
    Progress progress("施肥配方", chosen.size());
    std::string out;
    // A line naming a document waits until the documents are on the disk; the rest go out as
    // they come.
    struct Held {
        std::string text;  // lines as they are
        Json line;         // or the line of a document in `file`
        std::optional<fs::path> file;
    };
    std::vector<Held> held;
    auto flush = [&] {
        if (out.size() > (1 << 16) && held.empty()) {
            put_out(out);
            out.clear();
        }
    };
    auto seen = [&](const BatchPlot& plot, const FormulaDocument* document, const fs::path* file,
                    const std::string& failure) {
        const long long number = static_cast<long long>(plot.index) + 1;
        if (!document) {
            status = kExitFailure;
            if (o.json) {
                Json line = Json::object();
                line["记录"] = number;
                line["提醒"] = Json{{"标题", plot.title}, {"内容", plot.reason}};
                out += json_line(line);
            } else {
                put_err("记录 " + std::to_string(number) + "：" + plot.title + "：" + plot.reason +
                        "\n");
            }
            return flush();
        }
        if (!failure.empty()) {
            status = kExitFailure;
            put_err("记录 " + std::to_string(number) + "：错误：" + failure + "\n");
        }
        const FormulaDocument& doc = *document;
        Json line;
        if (o.json) {
            line = Json::object();
            line["记录"] = number;
            line["地点"] = doc.地点;
            line["标题"] = formula_title(doc);
            line["目标产量"] = doc.目标产量;
            Json table = Json::array();
            for (const auto& row : doc.data_list) table.push_back(Json(row));
            line["肥料配方"] = std::move(table);
            line["注意事项"] = doc.注意事项;
            line["施肥方法"] = doc.施肥方法;
            line["文件"] = nullptr;
            if (priced_bank) line["成本"] = cost_json(doc.成本);
            if (o.cheapest && cheapest.last()) line["省钱"] = cheapest_json(*cheapest.last());
            if (!doc.缺少化验值.empty()) line["缺少化验值"] = doc.缺少化验值;
        }
        if (file) {
            if (!out.empty()) held.push_back({std::move(out), {}, {}});
            out.clear();
            held.push_back({{}, std::move(line), *file});
        } else if (o.json) {
            out += json_line(line);
        } else if (!o.out) {
            out += readable(number, doc);
        }
        flush();
    };
    const auto result = write_batch_documents(
        state.bank, targets,
        [&](const BatchOutput& output) {
            return 批量配方(
                state.bank.content(), chosen, request_for,
                o.cheapest ? cheapest.marked(output) : output,
                [&](std::size_t done, std::size_t) {
                    progress.update(done);
                    return true;
                },
                o.allow_missing);
        },
        seen);
    progress.finish();

    std::set<fs::path> lost;
    for (const auto& failed : result.not_kept) {
        lost.insert(failed.target);
        status = kExitFailure;
        put_err("错误：" + failed.reason + "\n");
    }
    for (Held& h : held) {
        if (!h.file) {
            put_out(h.text);
            continue;
        }
        const bool kept = !lost.count(*h.file);
        if (o.json) {
            if (kept) h.line["文件"] = h.file->string();
            put_out(json_line(h.line));
        } else if (kept) {
            put_out(h.file->string() + "\n");
        }
    }
    put_out(out);

    if (result.summary_written) {
        if (!*result.summary_written) {
            put_err("错误：配方汇总未能写入：" + result.summary_written->reason + "\n");
            status = kExitFailure;
        } else if (!o.json) {
            put_out(result.summary_file.string() + "\n");
        }
    }
    return status;
}

long long record_number(const std::string& text) {
    std::size_t used = 0;
    long long n = 0;
    try {
        n = std::stoll(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size())
        throw UsageError("--record 需要一个记录号（从 1 起的整数），收到的是“" + text + "”");
    return n;
}

class FormulaCommand : public Command {
  public:
    CLI::App* declare(CLI::App& app) override {
        cmd_ = app.add_subcommand("formula", "计算施肥配方");
        record_opt_ = cmd_->add_option("--record", record_text_, "记录号，从 1 起");
        cmd_->add_flag("--all", all_, "所有记录");
        cmd_->add_option("--where", where_, "按地点筛选：级别=文本")->allow_extra_args(false);
        cmd_->add_option("--kind", kind_, "precise（精准配方，默认）或 quick（快捷配方）");
        yield_opt_ =
            cmd_->add_option("--yield", yields_, "目标产量（公斤/亩）")->allow_extra_args(false);
        spacing_opt_ =
            cmd_->add_option("--spacing", spacings_, "行穴距，如 0.4,0.12")->allow_extra_args(false);
        form_opt_ =
            cmd_->add_option("--form", forms_, "肥料形态：固态肥 或 液态肥")->allow_extra_args(false);
        pick_opt_ =
            cmd_->add_option("--pick", picks_, "从下拉列表选择：字段=名称")->allow_extra_args(false);
        set_opt_ =
            cmd_->add_option("--set", sets_, "直接写入字段：字段=文本")->allow_extra_args(false);
        cmd_->add_option("--out", out_, "把配方文档写入此文件夹");
        cmd_->add_flag("--json", options_.json, "每条记录输出一行 JSON");
        cmd_->add_option("--summary", summary_, "另写一份配方汇总工作簿（.xlsx）");
        cmd_->add_flag("--cheapest", options_.cheapest,
                       "每个地块按当前单价选最低成本的肥料（--pick 选定的肥料栏不变）");
        cmd_->add_flag("--allow-missing", options_.allow_missing,
                       "缺少化验值的地块按 0（极缺）计算，而不跳过");
        return cmd_;
    }

    void check() override {
        if (*record_opt_) options_.record = record_number(record_text_);
        options_.all = all_;
        for (const auto& w : where_) options_.where.push_back(parse_assignment("--where", w));
        if (kind_ == "precise")
            options_.kind = 0;
        else if (kind_ == "quick")
            options_.kind = 1;
        else
            throw UsageError("--kind 只能是 precise 或 quick，收到的是“" + kind_ + "”");
        // The form options act in the order they were given.
        std::map<const CLI::Option*, std::size_t> taken;
        for (const CLI::Option* opt : cmd_->parse_order()) {
            std::size_t i = taken[opt]++;
            if (opt == yield_opt_)
                options_.actions.push_back({false, "目标产量", yields_.at(i)});
            else if (opt == spacing_opt_)
                options_.actions.push_back({false, "行穴距", spacings_.at(i)});
            else if (opt == form_opt_)
                options_.actions.push_back({true, "肥料形态", forms_.at(i)});
            else if (opt == pick_opt_) {
                auto [f, t] = parse_assignment("--pick", picks_.at(i));
                options_.actions.push_back({true, f, t});
            } else if (opt == set_opt_) {
                auto [f, t] = parse_assignment("--set", sets_.at(i));
                options_.actions.push_back({false, f, t});
            }
        }
        check_actions(options_.actions);
        if (!out_.empty()) options_.out = fs::path(out_);
        if (!summary_.empty()) options_.summary = fs::path(summary_);
    }

    int run(AppState& state, CliDialogs& dialogs) override {
        return run_formula(state, dialogs, options_);
    }

  private:
    CLI::App* cmd_ = nullptr;
    CLI::Option* record_opt_ = nullptr;
    CLI::Option* yield_opt_ = nullptr;
    CLI::Option* spacing_opt_ = nullptr;
    CLI::Option* form_opt_ = nullptr;
    CLI::Option* pick_opt_ = nullptr;
    CLI::Option* set_opt_ = nullptr;
    std::string record_text_, kind_ = "precise", out_, summary_;
    bool all_ = false;
    std::vector<std::string> where_, yields_, spacings_, forms_, picks_, sets_;
    FormulaOptions options_;
};

}  // namespace

std::unique_ptr<Command> formula_command() {
    return std::make_unique<FormulaCommand>();
}

PlotRequest fresh_plot_requests(const AppState& state, FormulaKind kind) {
    auto fresh = std::make_shared<FreshRequests>(state, kind);
    return [fresh](SoilRecord& record) { return (*fresh)(record); };
}

}  // namespace sendrilo::cli
