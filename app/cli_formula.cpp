// The batch formula: for each chosen record, the form as the work window opens on it, the
// options applied in order, then the formula. The data bank is never saved.

#include <algorithm>
#include <map>
#include <system_error>
#include <unordered_set>

#include "app/cli.h"
#include "core/fertilizer_choice.h"
#include "core/fertilizer_cost.h"
#include "core/fertilizer_panel.h"
#include "core/formula.h"
#include "core/formula_summary.h"
#include "core/locations.h"
#include "core/number_text.h"
#include "core/work_form.h"
#include "core/work_window_open.h"
#include "documents/formula_docx.h"
#include "documents/summary_workbook.h"

namespace sendrilo::cli {

namespace fs = std::filesystem;

namespace {

using Handler = void (*)(WorkWindow&);

// The fields whose drop-down pick runs a handler.
const std::map<std::string, Handler, std::less<>>& pick_handlers() {
    static const std::map<std::string, Handler, std::less<>> handlers{
        {"氮肥", 氮肥_select},
        {"磷肥", 磷肥_select},
        {"钾肥", 钾肥_select},
        {"钙肥", 钙肥_select},
        {"硼肥", 硼肥_select},
        {"钼肥", 钼肥_select},
        {"铁肥", 铁肥_select},
        {"锌肥", 锌肥_select},
        {"镁肥", 镁肥_select},
        {"硫肥", 硫肥_select},
        {"锰肥", 锰肥_select},
        {"铜肥", 铜肥_select},
        {"特种肥料", 特种肥料_select},
        {"肥料形态", 肥料形态_select},
        {"养分含量", 养分含量类型_select},
    };
    return handlers;
}

bool is_location(const std::string& field) {
    const auto& levels = location_levels();
    return std::find(levels.begin(), levels.end(), field) != levels.end();
}

std::string joined(const std::vector<std::string>& list) {
    std::string out;
    for (const auto& s : list) out += (out.empty() ? "" : "、") + s;
    return out;
}

// A nutrient combo's whole list for the current content type. The drop-down leaves out what
// would push the soil's pH the wrong way; a name asked for by hand is still a fertiliser the
// catalogue knows, so it is picked as the user could type it.
std::vector<std::string> catalogue_list(WorkWindow& w, const std::string& field) {
    static const std::map<std::string, std::vector<std::string> FertilizerLists::*, std::less<>>
        lists{{"氮肥", &FertilizerLists::氮}, {"磷肥", &FertilizerLists::磷},
              {"钾肥", &FertilizerLists::钾}, {"钙肥", &FertilizerLists::钙},
              {"硼肥", &FertilizerLists::硼}, {"钼肥", &FertilizerLists::钼},
              {"铁肥", &FertilizerLists::铁}, {"铜肥", &FertilizerLists::铜},
              {"锌肥", &FertilizerLists::锌}, {"锰肥", &FertilizerLists::锰},
              {"镁肥", &FertilizerLists::镁}, {"硫肥", &FertilizerLists::硫}};
    auto it = lists.find(field);
    if (it == lists.end()) return {};
    std::string type = w.form.text("养分含量");
    FertilizerLists all = 肥料分类(w.state, text_contains(type, "百分比(%)") ? "百分比(%)" : type);
    return all.*(it->second);
}

bool listed(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

void apply(WorkWindow& w, const FormAction& a) {
    if (!a.pick) {
        w.form.set_text(a.field, a.text);
        return;
    }
    auto choices = w.form.choices(a.field);
    if (!listed(choices, a.text)) {
        auto known = catalogue_list(w, a.field);
        if (!listed(known, a.text)) {
            if (known.empty()) known = choices;
            throw UsageError("“" + a.field + "”的下拉列表中没有“" + a.text + "”；可选：" +
                             (known.empty() ? std::string("（空）") : joined(known)));
        }
    }
    w.form.set_text(a.field, a.text);
    auto handler = pick_handlers().find(a.field);
    if (handler != pick_handlers().end()) handler->second(w);
}

// Keeps the document handed over by the formula instead of asking for a folder.
class KeepingSink : public FormulaDocumentSink {
  public:
    std::optional<FormulaDocument> document;
    void data_to_docx(const FormulaDocument& d) override { document = d; }
};

std::string plain_text(const Json& cell) {
    return cell.is_string() ? cell.get<std::string>() : json_dump(cell);
}

std::string readable(long long number, const FormulaDocument& doc) {
    std::string out = "记录 " + std::to_string(number) + "：" + doc.地点 + "\n" +
                      formula_title(doc) + "（目标产量 " + number_text(doc.目标产量) +
                      " 公斤/亩）\n";
    for (std::size_t r = 1; r < doc.data_list.size(); ++r) {
        const auto& row = doc.data_list[r];
        out += "  " + (row.empty() ? std::string() : plain_text(row[0])) + "：";
        std::string text = row.size() > 1 ? plain_text(row[1]) : std::string();
        for (char c : text) {
            out += c;
            if (c == '\n') out += "    ";
        }
        out += '\n';
    }
    if (doc.成本) out += cost_paragraph(*doc.成本) + "\n";
    out += "注意事项：" + doc.注意事项 + "\n\n";
    return out;
}

}  // namespace

void check_actions(const std::vector<FormAction>& actions) {
    MemoryForm form;
    for (const auto& a : actions) {
        const std::string option = a.pick ? "--pick" : "--set";
        if (!form.has_field(a.field)) throw UsageError(option + "：未知的字段“" + a.field + "”");
        if (!a.pick) continue;
        if (is_location(a.field))
            throw UsageError("--pick：地点字段“" + a.field + "”用于查找记录，请用 --where " +
                             a.field + "=文本 选择记录");
        bool combo =
            pick_handlers().count(a.field) > 0 || a.field == "目标产量" || a.field == "行穴距";
        if (!combo) throw UsageError("--pick：字段“" + a.field + "”没有下拉列表，请用 --set");
        // The fixed lists can be checked now; the fertiliser lists depend on the catalogue.
        if (a.field == "肥料形态" || a.field == "养分含量" || a.field == "特种肥料" ||
            a.field == "行穴距") {
            auto choices = form.choices(a.field);
            if (std::find(choices.begin(), choices.end(), a.text) == choices.end())
                throw UsageError("“" + a.field + "”只能是：" + joined(choices) + "；收到的是“" +
                                 a.text + "”");
        }
    }
}

int run_formula(AppState& state, CliDialogs& dialogs, const FormulaOptions& o) {
    check_actions(o.actions);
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

    if (o.out) {
        std::error_code ec;
        fs::create_directories(*o.out, ec);
        if (ec && !fs::is_directory(*o.out)) {
            put_err("错误：无法建立文件夹 " + o.out->string() + "：" + ec.message() + "\n");
            return kExitFailure;
        }
    }

    // Every record starts as in a fresh run: the hand-pick flag and the special fertilisers
    // chosen must not carry over from the record before, or a --pick would toggle back and forth.
    const auto kept_list = state.特种肥料_list;
    const int kept_flag = state.肥料人工选择标记;
    const long long kept_index = state.current_record_index;

    // Without any price in the data bank the lines stay as they were before prices existed.
    const bool priced_bank = bank_has_prices(state.data_bank_施肥);
    std::optional<FormulaSummaryBuilder> summary;
    if (o.summary) summary.emplace(state.data_bank_施肥);

    int status = 0;
    std::unordered_set<std::string> used_names;
    Progress progress("施肥配方", chosen.size());
    std::string out;
    std::size_t done = 0;
    for (std::size_t index : chosen) {
        const long long number = static_cast<long long>(index) + 1;
        state.特种肥料_list.clear();
        state.肥料人工选择标记 = 0;
        state.current_record_index = static_cast<long long>(index);

        MemoryForm form(state.current_crop);
        KeepingSink sink;
        WorkWindow w{state, form, dialogs, sink};
        work_window_open(w);
        for (const auto& a : o.actions) apply(w, a);
        dialogs.capture = true;
        dialogs.captured.reset();
        if (o.kind == 0)
            精准配方(w);
        else
            快捷配方(w);
        dialogs.capture = false;

        if (!sink.document) {
            status = kExitFailure;
            auto [title, text] = dialogs.captured.value_or(
                std::pair<std::string, std::string>{"提醒", "施肥配方未能生成"});
            if (summary)
                summary->add_stopped(index, state.data_bank_施肥["土壤养分"][index],
                                     form.number("目标产量"), title + "：" + text);
            if (o.json) {
                Json line = Json::object();
                line["记录"] = number;
                line["提醒"] = Json{{"标题", title}, {"内容", text}};
                out += json_line(line);
            } else {
                put_err("记录 " + std::to_string(number) + "：" + title + "：" + text + "\n");
            }
        } else {
            const FormulaDocument& doc = *sink.document;
            if (summary)
                summary->add(index, state.data_bank_施肥["土壤养分"][index], doc.目标产量, doc.用量,
                             doc.成本);
            std::optional<fs::path> written;
            if (o.out) {
                std::string name = formula_file_name(doc);
                if (!used_names.insert(name).second) {
                    // Two plots of one run under one name: the later keeps its record number.
                    name = name.substr(0, name.size() - 5) + "-" + std::to_string(number) + ".docx";
                    used_names.insert(name);
                }
                fs::path file = *o.out / utf8_path(name);
                FormulaDocumentInfo info{state.app_name, state.version_number, 中文时间()};
                std::string failure = write_formula_docx(doc, file, info);
                if (failure.empty()) {
                    written = file;
                } else {
                    status = kExitFailure;
                    put_err("记录 " + std::to_string(number) + "：错误：无法写入 " + file.string() +
                            "：" + failure + "\n");
                }
            }
            if (o.json) {
                Json line = Json::object();
                line["记录"] = number;
                line["地点"] = doc.地点;
                line["标题"] = formula_title(doc);
                line["目标产量"] = doc.目标产量;
                Json table = Json::array();
                for (const auto& row : doc.data_list) table.push_back(Json(row));
                line["肥料配方"] = std::move(table);
                line["注意事项"] = doc.注意事项;
                line["施肥方法"] = doc.施肥方法;
                line["文件"] = written ? Json(written->string()) : Json(nullptr);
                if (priced_bank) line["成本"] = cost_json(doc.成本);
                out += json_line(line);
            } else if (written) {
                out += written->string() + "\n";
            } else if (!o.out) {
                out += readable(number, doc);
            }
        }
        if (out.size() > (1 << 16)) {
            put_out(out);
            out.clear();
        }
        progress.update(++done);
    }
    progress.finish();
    put_out(out);

    if (summary) {
        SaveResult written = write_summary_workbook(summary->finish(), *o.summary);
        if (!written) {
            put_err("错误：配方汇总未能写入：" + written.reason + "\n");
            status = kExitFailure;
        } else if (!o.json) {
            put_out(o.summary->string() + "\n");
        }
    }

    state.特种肥料_list = kept_list;
    state.肥料人工选择标记 = kept_flag;
    state.current_record_index = kept_index;
    return status;
}

}  // namespace sendrilo::cli
