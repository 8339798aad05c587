#include "core/presenters/navigation.h"

#include <cmath>
#include <string>

#include "core/model/number_text.h"
#include "core/presenters/location_filter.h"
#include "core/presenters/record_display.h"

namespace sendrilo {

Json new_empty_record(const AppState& state) {
    Json r = Json::object();
    for (const auto& key : state.para_name) r[key] = "";
    return r;
}

namespace {

long long count(const RecordTable& records) {
    return static_cast<long long>(records.size());
}

void show_at(WorkWindow& w, long long i) {
    w.state.current_record_index = i < 0 ? 0 : i;
    show_record(w, w.state.current_record_index);
}

}  // namespace

std::string plot_name(const Json& record) {
    std::string plot;
    for (const char* level : {"村", "屯", "地块"}) {
        const std::string text = location_text(record, level);
        if (!text.empty()) plot += (plot.empty() ? "" : " ") + text;
    }
    return plot;
}

void first_record(WorkWindow& w) {
    if (!soil_records(w.state)) return;
    show_at(w, 0);
}

void previous_record(WorkWindow& w) {
    if (!soil_records(w.state)) return;
    show_at(w, w.state.current_record_index - 1);
}

void next_record(WorkWindow& w) {
    const RecordTable* records = soil_records(w.state);
    if (!records) return;
    long long i = w.state.current_record_index + 1;
    if (i > count(*records) - 1) i = count(*records) - 1;
    show_at(w, i);
}

void last_record(WorkWindow& w) {
    const RecordTable* records = soil_records(w.state);
    if (!records) return;
    show_at(w, count(*records) - 1);
}

void to_current_record(WorkWindow& w) {
    const RecordTable* records = soil_records(w.state);
    if (!records) return;
    std::string text = w.form.text("当前记录");
    if (auto cut = text.find('('); cut != std::string::npos) text.resize(cut);
    auto number = read_number(text);
    if (!number || std::isnan(*number)) return;
    double r = std::trunc(*number);
    const long long n = count(*records);
    long long i;
    if (r < 1) {
        w.dialogs.error("警示", "输入的序号应为正整数！");
        i = 0;
    } else if (r > static_cast<double>(n)) {
        w.dialogs.error("警示", "数据库中只有" + number_text(n) + "个地块记录！");
        i = n - 1;
    } else {
        i = static_cast<long long>(r) - 1;
    }
    show_at(w, i);
}

void insert_newrecord(WorkWindow& w) {
    RecordTable* records = w.state.bank.edit_records();
    if (!records) return;
    long long i = w.state.current_record_index;
    if (i < 0) i = 0;
    // Past the end the record goes last; it is shown there, not the first record.
    if (i > count(*records)) i = count(*records);
    records->insert(static_cast<std::size_t>(i), new_empty_record(w.state));
    w.state.bank.name_step("插入地块");
    show_at(w, i);
}

void add_newrecord(WorkWindow& w, NewRecord kind) {
    RecordTable* records = w.state.bank.edit_records();
    if (!records) return;
    Json r = new_empty_record(w.state);
    if (kind == NewRecord::AtFormLocation)
        for (const auto& level : location_levels()) r[level] = w.form.text(level);
    records->push_back(std::move(r));
    w.state.bank.name_step("新增地块");
    show_at(w, count(*records) - 1);
}

void copy_to_newrecord(WorkWindow& w) {
    const RecordTable* shown = soil_records(w.state);
    if (!shown) return;
    long long i = w.state.current_record_index;
    if (i < 0 || i >= count(*shown)) return;
    Json copy = (*shown)[static_cast<std::size_t>(i)];
    RecordTable* records = w.state.bank.edit_records();
    const std::string plot = plot_name(copy);
    records->push_back(std::move(copy));
    w.state.bank.name_step(plot.empty() ? "复制地块" : "复制 " + plot);
    show_at(w, count(*records) - 1);
}

void delete_record(WorkWindow& w) {
    if (!soil_records(w.state)) return;
    long long i = w.state.current_record_index;
    if (i < 0 || i >= count(*soil_records(w.state))) return;
    // By number when the plot has no name.
    const std::string plot = plot_name((*soil_records(w.state))[static_cast<std::size_t>(i)]);
    const std::string question = plot.empty()
                                     ? "确定要删除第 " + std::to_string(i + 1) + " 条记录？"
                                     : "确定要删除 " + plot + " 的记录？";
    if (!w.dialogs.ask_yes_no("提醒", question)) return;
    RecordTable* records = w.state.bank.edit_records();
    records->erase(static_cast<std::size_t>(i));
    w.state.bank.name_step(plot.empty() ? "删除第 " + std::to_string(i + 1) + " 条记录"
                                        : "删除 " + plot);
    const long long m = count(*records);
    if (m == 0) {
        records->push_back(new_empty_record(w.state));
        i = 0;
    } else if (i >= m) {
        i = m - 1;
    }
    show_at(w, i);
}

void clear_records(WorkWindow& w) {
    if (!soil_records(w.state)) return;
    if (!w.dialogs.ask_yes_no("提醒", "是否清空所有耕地记录？")) return;
    if (!w.dialogs.ask_yes_no("再次提醒", "将清空所有耕地化验结果，是否继续？")) return;
    w.state.bank.edit_records()->clear();
    add_newrecord(w);
    w.state.bank.name_step("清空数据");
}

}  // namespace sendrilo
