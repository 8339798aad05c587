#include "core/fertilizer_choice.h"

#include <algorithm>

#include "core/nutrient_text.h"

namespace sendrilo {

std::string joined_keys(const Json& nutrients) {
    std::string joined;
    if (nutrients.is_object())
        for (auto it = nutrients.begin(); it != nutrients.end(); ++it) joined += it.key();
    return joined;
}

namespace {

bool listed(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

void remove_from(std::vector<std::string>& list, const std::string& name) {
    auto it = std::find(list.begin(), list.end(), name);
    if (it != list.end()) list.erase(it);
}

}  // namespace

FertilizerLists 肥料分类(AppState& state, const std::string& content_type) {
    FertilizerLists l;
    l.酸性 = {"硫酸铵", "氯化铵", "过磷酸钙", "重过磷酸钙", "氯化钾", "硫酸钾"};
    l.碱性 = {"碳酸氢铵", "钙镁磷肥", "生石灰", "熟石灰", "碳酸石灰",
              "钢渣磷肥", "脱氟磷肥", "磷矿粉", "硝酸钙"};

    state.bank.fill_catalogue_defaults(content_type);
    const Json* catalogue = state.bank.catalogue(content_type);
    if (!catalogue) return l;

    for (auto it = catalogue->begin(); it != catalogue->end(); ++it) {
        const std::string& name = it.key();
        const Json& entry = it.value();
        if (!entry.is_object()) continue;
        const Json& acidity = entry["酸碱性"];
        std::string a = acidity.is_string() ? acidity.get<std::string>() : std::string();
        if (text_contains(a, "碱性") && !listed(l.碱性, name)) l.碱性.push_back(name);
        if (text_contains(a, "酸性") && !listed(l.酸性, name)) l.酸性.push_back(name);

        std::string keys = joined_keys(entry["养分"]);
        auto has = [&](const char* s) { return text_contains(keys, s); };
        if (has("Ni")) l.镍.push_back(name);
        if (has("N") && !has("Ni")) l.氮.push_back(name);
        if (has("P₂O₅")) l.磷.push_back(name);
        if (has("K₂O")) l.钾.push_back(name);
        if (has("Ca")) l.钙.push_back(name);
        if (has("Mg")) l.镁.push_back(name);
        if (has("S") && !has("Si")) l.硫.push_back(name);
        if (has("B")) l.硼.push_back(name);
        if (has("Mo")) l.钼.push_back(name);
        if (has("Fe")) l.铁.push_back(name);
        if (has("Cu")) l.铜.push_back(name);
        if (has("Zn")) l.锌.push_back(name);
        if (has("Mn")) l.锰.push_back(name);
    }
    return l;
}

void 肥料选择(WorkWindow& w, const std::string& /*form*/, const std::string& content_type,
              double pH) {
    FertilizerLists l =
        肥料分类(w.state, text_contains(content_type, "百分比(%)") ? "百分比(%)" : content_type);

    if (pH < 7) {
        for (const auto& name : l.酸性) {
            remove_from(l.氮, name);
            remove_from(l.磷, name);
            if (listed(l.钾, name)) {
                // 硫酸钾 stays a potassium choice on acid soil, and is left in the calcium list.
                if (text_contains("硫酸钾", name)) continue;
                remove_from(l.钾, name);
            }
            remove_from(l.钙, name);
        }
    } else if (pH < 14) {
        for (const auto& name : l.碱性) {
            remove_from(l.氮, name);
            remove_from(l.磷, name);
            remove_from(l.钙, name);
            remove_from(l.钾, name);
        }
    }

    auto choose_first = [&](const char* combo, const char* content,
                            const std::vector<std::string>& list) {
        if (list.empty()) {
            w.form.set_text(combo, "");
            w.form.set_text(content, "");
        } else {
            w.form.set_text(combo, list.front());
            w.form.set_text(content, 肥料养分_text_get(w.state, list.front(), content_type));
        }
    };

    // The nitrogen, phosphorus, potassium and calcium defaults follow the soil's pH; the other
    // nutrients keep a choice their new list still holds.
    auto follows_pH = [](const PanelSlot& s) {
        return s.nutrient == Nutrient::N || s.nutrient == Nutrient::P ||
               s.nutrient == Nutrient::K || s.nutrient == Nutrient::Ca;
    };
    // A combo box may touch its text when its list is replaced: read the kept choices first.
    std::vector<std::string> before;
    for (const auto& s : fertilizer_panel()) before.push_back(w.form.text(s.combo));
    for (const auto& s : fertilizer_panel())
        if (s.list) w.form.set_choices(s.combo, l.*s.list);
    for (std::size_t i = 0; i < fertilizer_panel().size(); ++i) {
        const PanelSlot& s = fertilizer_panel()[i];
        if (!s.list) continue;
        if (!follows_pH(s) && listed(l.*s.list, before[i]))
            w.form.set_text(s.combo, before[i]);
        else
            choose_first(s.combo, s.content, l.*s.list);
    }

    // The crop's own 特种肥料 alone: the box shows the whole choice, and the content line is
    // that fertiliser's, so a record shown after others computes as in a fresh window.
    const std::string& crop = w.state.current_crop;
    const std::string extra = crop == "花生" || crop == "大豆" ? "根瘤菌" : "硅肥";
    w.state.特种肥料_list = {extra};
    w.form.set_text("特种肥料", extra);
    w.form.set_text("特种肥料_有效", 肥料养分_text_get(w.state, extra, content_type));
}

void 设置目标产量(WorkForm& form, const std::string& crop) {
    if (crop.empty()) return;
    auto in = [&](std::initializer_list<const char*> crops) {
        for (const char* c : crops)
            if (crop == c) return true;
        return false;
    };
    std::vector<long long> values;
    if (in({"马铃薯", "甘薯", "萝卜", "茄子", "洋葱", "胡萝卜", "草莓", "大葱"})) {
        values = {2000, 2500, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000};
    } else if (in({"甘蔗"})) {
        for (long long v = 5000; v <= 15000; v += 1000) values.push_back(v);
    } else if (in({"苹果", "梨", "柿", "甜菜"})) {
        for (long long v = 2000; v <= 6000; v += 500) values.push_back(v);
    } else if (in({"西瓜", "南瓜", "冬瓜", "黄瓜", "番茄", "柑橘", "葡萄", "桃", "芹菜", "白菜",
                   "菠菜"})) {
        values = {1000, 2000, 3000, 4000, 5000, 6000, 7000, 7500, 8000, 9000, 10000};
    } else {
        for (long long v = 200; v <= 900; v += 50) values.push_back(v);
        for (long long v : {1000, 1100, 1200, 1300, 1500}) values.push_back(v);
    }
    std::vector<std::string> choices;
    for (long long v : values) choices.push_back(number_text(v));
    form.set_choices("目标产量", choices);
    form.set_text("目标产量", choices[5]);
}

}  // namespace sendrilo
