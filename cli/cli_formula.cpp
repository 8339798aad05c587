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
#include "cli/formula_fields.h"
#include "commands/batch_documents.h"
#include "core/formula/base_formulas.h"
#include "core/formula/batch_formula.h"
#include "commands/cheapest_batch.h"
#include "core/formula/fertilizer_cost.h"
#include "core/formula/formula_request.h"
#include "core/formula/formula_summary.h"
#include "core/model/formula_kind.h"
#include "core/model/locations.h"
#include "core/model/number_text.h"
#include "core/model/nutrient_text.h"
#include "core/model/soil_record.h"
#include "documents/formula_docx.h"

namespace sendrilo::cli {

namespace fs = std::filesystem;

namespace {

// One option naming a field, in command-line order.
struct FormAction {
    bool pick = false;  // pick from the drop-down (as the window's handler) or write the text as it is
    std::string field;
    std::string text;
    // Set by check_actions, which throws for an unknown name; the functions after it use the
    // pointer without testing it.
    const FormulaField* target = nullptr;  // set once the name is checked
};

// Filled partly by the parser itself (json, allow_missing and cheapest are bound directly) and
// partly by FormulaCommand::check, then only read by run_formula.
struct FormulaOptions {
    std::optional<long long> record;  // 1-based
    bool all = false;
    std::vector<Assignment> where;
    FormulaKind kind = FormulaKind::精准;
    std::vector<FormAction> actions;
    std::optional<std::filesystem::path> out;
    bool json = false;
    bool allow_missing = false;  // soil values without a test count as 0
    std::optional<std::filesystem::path> summary;  // the village summary workbook
    bool cheapest = false;  // each plot with its cheapest choice; hand picks fix their slots
};

// The options applied in order to a plot's request and record. `check`: the current record,
// where a pick that the plot's lists lack is an error.
void apply(const BankContent& bank, const std::vector<FormAction>& actions, SoilRecord& record,
           FormulaRequest& r, bool check) {
    // Nothing is returned: what the fields change has to reach the caller's record and request
    // through this.
    PlotSettings plot{bank, record, r};
    for (const FormAction& a : actions) {
        // Actions run in the order given, so a later one works on what the earlier ones left and
        // can overwrite it. --set writes the text directly and skips the list check.
        if (!a.pick) {
            a.target->set(plot, a.text);
            continue;
        }
        // Only the trial on the current record passes check as true. During the batch a pick goes
        // straight to its handler, so a plot whose own lists lack the name does not end the run
        // with a usage error here.
        if (check && a.target->check_pick) a.target->check_pick(plot, a.text);
        a.target->pick(plot, a.text);
    }
}

// Builds the plain-text form of one document for stdout; `number` is the 1-based record number,
// and parts the document lacks are left out with their lines.
std::string readable(long long number, const FormulaDocument& doc) {
    std::string out = "记录 " + std::to_string(number) + "：" + doc.地点 + "\n" +
                      formula_title(doc) + "（目标产量 " + number_text(doc.目标产量) +
                      " 公斤/亩）\n";
    // Row 0 is skipped. Each further row gives one line, its first cell before the colon and its
    // second after it; missing cells count as empty text.
    for (std::size_t r = 1; r < doc.data_list.size(); ++r) {
        const auto& row = doc.data_list[r];
        out += "  " + (row.empty() ? std::string() : value_text(row[0], kJsonText)) + "：";
        std::string text = row.size() > 1 ? value_text(row[1], kJsonText) : std::string();
        for (char c : text) {
            out += c;
            // Indents the continuation lines of a cell that holds several lines, so they stay
            // visibly under their row.
            if (c == '\n') out += "    ";
        }
        out += '\n';
    }
    if (!doc.配方肥方案.empty()) out += "  " + doc.配方肥方案 + "\n";
    if (!doc.缺少化验值.empty()) out += missing_values_note(doc) + "\n";
    if (doc.成本) out += cost_paragraph(*doc.成本) + "\n";
    out += "注意事项：" + doc.注意事项 + "\n\n";
    return out;
}

// Checks field names and fixed choices before anything runs.
void check_actions(std::vector<FormAction>& actions) {
    // Runs before the data bank is consulted, so it can judge only names and fixed lists; picks
    // that depend on the plot are tested in apply.
    for (auto& a : actions) {
        const std::string option = a.pick ? "--pick" : "--set";
        a.target = formula_field(a.field);
        if (!a.target) throw UsageError(option + "：未知的字段“" + a.field + "”");
        if (!a.pick) continue;
        // Some fields can be written but not picked; such a field carries its own message for this
        // case.
        if (!a.target->pick) throw UsageError(a.target->no_pick);
        // A null list means the field has no fixed choices, and the text is left for the later
        // check on the current record.
        const auto* choices = a.target->fixed_choices;
        if (choices && std::find(choices->begin(), choices->end(), a.text) == choices->end())
            throw UsageError("“" + a.field + "”只能是：" + name_list(*choices) + "；收到的是“" +
                             a.text + "”");
    }
}

// The soil values an option sets must be ones the crop's work window shows.
void check_soil_fields(const std::vector<FormAction>& actions, const std::string& crop) {
    // Depends on the current crop, which comes from the application state, so this is called from
    // run_formula and not from the check of the options. Actions on other kinds of fields pass
    // untouched.
    const auto shown = crop_soil_values(crop);
    for (const auto& a : actions)
        if (a.target->soil && std::none_of(shown.begin(), shown.end(), [&](const SoilValueInfo& v) {
                return v.field == a.target->soil->field;
            }))
            throw UsageError(std::string(a.pick ? "--pick" : "--set") + "：未知的字段“" + a.field +
                             "”");
}

// The slots the options fill by hand: the cheapest choice leaves them as they are.
std::array<bool, 13> hand_slots(const std::vector<FormAction>& actions) {
    // Both --pick and --set count as filling by hand. Fields without a slot, such as a yield, fix
    // nothing.
    std::array<bool, 13> fixed{};
    for (const auto& a : actions)
        if (a.target->slot) fixed[*a.target->slot] = true;
    return fixed;
}

int run_formula(AppState& state, CliDialogs& /*dialogs*/, const FormulaOptions& o) {
    // Counts the ways of choosing that were given; exactly one is required, so none and any
    // combination are refused alike.
    const int choices = (o.record ? 1 : 0) + (o.all ? 1 : 0) + (o.where.empty() ? 0 : 1);
    if (choices != 1)
        throw UsageError("请用 --record N、--all 或 --where 级别=文本 中的一种选择记录");

    std::vector<std::size_t> chosen;
    if (o.record) {
        // An empty filter selects the whole table, so its size is the highest valid record number.
        std::size_t n = select_records(state, {}).size();
        // The test against 1 comes first, so a zero or negative number never reaches the
        // conversion to an unsigned type. With 5 records, 1 to 5 pass and 5 becomes position 4.
        if (*o.record < 1 || static_cast<std::size_t>(*o.record) > n)
            throw UsageError("记录号 " + std::to_string(*o.record) + " 不存在；数据库中共有 " +
                             std::to_string(n) + " 条记录");
        chosen.push_back(static_cast<std::size_t>(*o.record - 1));
    } else {
        chosen = select_records(state, o.where);
    }
    // An empty selection ends with a message and status 0, before any folder is created.
    if (chosen.empty()) {
        put_err(o.all ? "数据库中没有土壤记录。\n" : "没有符合条件的土壤记录。\n");
        return 0;
    }

    // Done before the computing, so a folder that cannot be made is reported at once.
    if (o.out && !make_folder(*o.out)) return kExitFailure;

    // Every plot gets the request of a window freshly opened on it, then the options in order.
    // A name that no list offers is found out here, on the current record, before any plot is
    // computed.
    check_soil_fields(o.actions, state.current_crop);
    const BankContent& bank = state.bank.content();
    const FormulaRequest fresh = fresh_request(state.current_crop, o.kind);
    // Nothing changes the data bank while the command runs.
    BatchOrder order;
    order.positions = chosen;
    // The lambda holds references to bank and o; both outlive run_batch, which is called further
    // down in this function. It passes false for check, as the picks are tested once in the block
    // below.
    order.request_for = plot_requests(bank, BankDuringBatch::Unchanged, fresh, std::nullopt,
                                      [&bank, &o](SoilRecord& record, FormulaRequest& r) {
                                          apply(bank, o.actions, record, r, false);
                                      });
    {
        const RecordTable* records = state.bank.records();
        // The index may be negative or past the end; an empty record then stands in, so the
        // options are still tried against something.
        const long long current = state.current_record_index;
        SoilRecord record = records && current >= 0 &&
                                    current < static_cast<long long>(records->size())
                                ? soil_record((*records)[static_cast<std::size_t>(current)])
                                : SoilRecord{};
        // Built without the options, because they have to be applied here with the check switched
        // on. Record and request are local and thrown away: the only effect wanted is the usage
        // error.
        FormulaRequest r = plot_requests(bank, BankDuringBatch::Unchanged, fresh)(record);
        apply(bank, o.actions, record, r, true);
    }

    // Without any price in the data bank the lines stay as they were before prices existed.
    const bool priced_bank = bank_has_prices(bank);
    if (o.cheapest && !priced_bank)
        throw UsageError("数据库中没有任何肥料单价，无法选出省钱配方；请先在设置中填写单价或用 prices import 导入价格表");
    order.count_missing_as_zero = o.allow_missing;
    // Slots named by the options are passed as fixed, so a fertiliser chosen by hand is kept when
    // the cheapest choice fills the others.
    order.fixed = hand_slots(o.actions);
    order.search_ahead = true;
    order.targets.folder = o.out;
    order.targets.summary_file = o.summary;
    order.targets.info = {state.app_name, state.version_number, chinese_date_time()};
    order.targets.start_yield = fresh.目标产量;
    order.targets.cheapest = o.cheapest;

    // Failures set this and nothing sets it back, so one failed plot makes the whole run end with
    // the failure status while the other plots are still reported.
    int status = 0;
    Progress progress("施肥配方", chosen.size());
    std::string out;
    // A line naming a document waits until the documents are on the disk; the rest go out as
    // they come.
    struct Held {
        // An entry uses either text alone or line together with file; the presence of file tells
        // the two apart when the list is printed.
        std::string text;  // lines as they are
        Json line;         // or the line of a document in `file`
        std::optional<fs::path> file;
    };
    std::vector<Held> held;
    // Writes only past 65,536 bytes and only while nothing is held. Once a document is waiting,
    // later text has to wait as well, or it would overtake the earlier record.
    auto flush = [&] {
        if (out.size() > (1 << 16) && held.empty()) {
            put_out(out);
            out.clear();
        }
    };
    BatchSink sink;
    // Reports one plot. Without a document only the reason is given; with one, the result goes to
    // `held` if it names a file and to `out` otherwise, so stdout keeps the order of the calls.
    sink.seen = [&](const BatchPlot& plot, const FormulaDocument* document, const fs::path* file,
                    const std::string& failure, const CheapestFormula* cheapest) {
        // plot.index counts from 0, the printed record number from 1, so the number can be given
        // back to --record.
        const long long number = static_cast<long long>(plot.index) + 1;
        if (!document) {
            status = kExitFailure;
            // With --json the reminder is a line of its own on stdout, so a reader of the output
            // sees the skipped record too; otherwise it goes to stderr.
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
        // A failure next to a document does not end the report: the computed formula is still put
        // out below where the options call for it.
        if (!failure.empty()) {
            status = kExitFailure;
            put_err("记录 " + std::to_string(number) + "：错误：" + failure + "\n");
        }
        const FormulaDocument& doc = *document;
        // Stays null without --json and is then never printed, though it is still moved into the
        // held entry.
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
            // Null until the file is known to be in place; the loop over `held` fills in the path.
            // A record without a kept file therefore still has the key.
            line["文件"] = nullptr;
            if (priced_bank) line["成本"] = cost_json(doc.成本);
            if (cheapest) line["省钱"] = cheapest_json(*cheapest);
            if (!doc.缺少化验值.empty()) line["缺少化验值"] = doc.缺少化验值;
            if (!doc.配方肥方案.empty()) line["配方肥方案"] = doc.配方肥方案;
        }
        if (file) {
            // Text collected so far belongs before this document, so it is moved into the list
            // first. The clear afterwards puts the moved-from string into a known empty state.
            if (!out.empty()) held.push_back({std::move(out), {}, {}});
            out.clear();
            held.push_back({{}, std::move(line), *file});
        } else if (o.json) {
            out += json_line(line);
        } else if (!o.out) {
            // Reached only without --json and without --out. When a folder was asked for but no
            // file came, nothing goes to stdout for this plot.
            out += readable(number, doc);
        }
        flush();
    };
    // The total is ignored because Progress was given it at construction.
    sink.progress = [&](std::size_t done, std::size_t) {
        progress.update(done);
        return true;
    };
    const auto result = run_batch(state.bank, order, sink);
    // Removes the progress line before results and errors are printed, so they do not share a
    // terminal line with it.
    progress.finish();

    // The targets that are not in place after the batch; held entries are looked up here, so a
    // path is never announced for one of them.
    std::set<fs::path> lost;
    for (const auto& failed : result.not_kept) {
        lost.insert(failed.target);
        status = kExitFailure;
        put_err("错误：" + failed.reason + "\n");
    }
    // Printed in the order of arrival. A lost document keeps its JSON line, with a null file, but
    // its plain path line is left out.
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
    // Whatever is left here was added after the last held entry, so it comes last.
    put_out(out);

    // Two levels: the outer optional tells whether a summary result exists at all, the inner value
    // whether the writing succeeded. With --json the path is not printed, which keeps stdout to
    // JSON lines.
    if (result.summary_written) {
        if (!*result.summary_written) {
            put_err("错误：配方汇总未能写入：" + result.summary_written->reason + "\n");
            status = kExitFailure;
        } else if (!o.json) {
            put_out(result.summary_file.string() + "\n");
        }
    }
    for (const std::string& note : batch_replaced_notes(result)) put_err("提醒：" + note + "\n");
    return status;
}

// The whole text has to be a number: "12a" stops after 2 of 3 characters and is refused, and "abc"
// or an overflowing value throws inside stoll and lands in the same error. "0" and "-3" pass here
// and are refused by the range test in run_formula.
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

// The parser fills the fields, check turns them into options_, and run only hands that over. The
// object has to stay alive from parsing to run, as the parser writes straight into its fields.
class FormulaCommand : public Command {
  public:
    CLI::App* declare(CLI::App& app) override {
        // Kept as a member because check asks it for the order in which the options were given.
        cmd_ = app.add_subcommand("formula", "计算施肥配方");
        record_opt_ = cmd_->add_option("--record", record_text_, "记录号，从 1 起");
        cmd_->add_flag("--all", all_, "所有记录");
        cmd_->add_option("--where", where_, "按地点筛选：级别=文本")->allow_extra_args(false);
        cmd_->add_option("--kind", kind_, "precise（精准配方，默认）或 quick（快捷配方）");
        yield_opt_ =
            cmd_->add_option("--yield", yields_, "目标产量（公斤/亩）")->allow_extra_args(false);
        // The comma stays inside the one text: "0.4,0.12" arrives as a single entry, not as two.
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
        // Asks whether the option was given, not whether its text is empty, so an empty --record
        // is reported as a bad number instead of being ignored.
        if (*record_opt_) options_.record = record_number(record_text_);
        options_.all = all_;
        for (const auto& w : where_) options_.where.push_back(parse_assignment("--where", w));
        if (kind_ == "precise")
            options_.kind = FormulaKind::精准;
        else if (kind_ == "quick")
            options_.kind = FormulaKind::快捷;
        else
            throw UsageError("--kind 只能是 precise 或 quick，收到的是“" + kind_ + "”");
        // The form options act in the order they were given.
        std::map<const CLI::Option*, std::size_t> taken;
        // Each occurrence of an option appears here once, while its texts sit in a vector of its
        // own. The counter per option joins the two: for --yield 500 --pick a=b --yield 600 the
        // indices are 0, 0 and 1, giving 500, the pick, then 600.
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
        // Needs the full list, and stores the target of each action in it; run_formula depends on
        // that.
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
    // Partly written during parsing and completed in check, which appends to its lists, so one
    // object serves one command line.
    FormulaOptions options_;
};

}  // namespace

std::unique_ptr<Command> formula_command() {
    return std::make_unique<FormulaCommand>();
}

}  // namespace sendrilo::cli

namespace sendrilo::cli {

std::function<FormulaRequest(const SoilRecord&)> fresh_requests(const AppState& state,
                                                                FormulaKind kind) {
    // The rule is built once from the current crop and the kind, then captured by value, so the
    // returned function does not depend on this call's locals.
    PlotRequest rule = plot_requests(state.bank.content(), BankDuringBatch::Unchanged,
                                     fresh_request(state.current_crop, kind));
    return [rule](const SoilRecord& record) {
        // The rule takes a record it may change, while callers hand over a const one; working on a
        // copy keeps their record as it was.
        SoilRecord copy = record;
        return rule(copy);
    };
}

}  // namespace sendrilo::cli
