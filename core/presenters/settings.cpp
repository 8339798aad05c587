#include "core/presenters/settings.h"

#include <system_error>

#include "commands/bank_catalogue.h"
#include "commands/price_edit.h"
#include "core/databank/startup.h"
#include "core/formula/base_formulas.h"
#include "core/formula/fertilizer_price.h"
#include "core/model/nutrient_text.h"
#include "core/model/setting_ranges.h"

namespace sendrilo {

namespace {

const char* const kSolid = "固态肥";
const char* const kLiquid = "液态肥";
const char* const kPercent = "百分比(%)";
const char* const kGramPerLitre = "克/升";

// The child object under `key`, or nothing when it is missing or not an object.
const Json* find_object(const Json& parent, const std::string& key) {
    if (!parent.is_object()) return nullptr;
    auto it = parent.find(key);
    if (it == parent.end() || !it->is_object()) return nullptr;
    return &*it;
}

std::vector<std::string> catalogue_names(const Json& catalogue) {
    std::vector<std::string> names;
    for (auto it = catalogue.begin(); it != catalogue.end(); ++it) names.push_back(it.key());
    return names;
}

// First name of a content type's catalogue, "" when it is empty or missing; creates nothing.
std::string first_fertilizer(const AppState& s, const std::string& content_type) {
    const Json* catalogue = s.bank.catalogue(content_type);
    if (!catalogue || catalogue->empty()) return "";
    return catalogue->begin().key();
}

}  // namespace

// ---- Layout ----------------------------------------------------------------------------------

const std::vector<SettingsField>& settings_fields() {
    using W = SettingsWidget;
    static const std::vector<SettingsField> fields{
        {"作物", "作物", 1, 0, 1, W::Entry, {}},
        {"肥料形态", "肥料形态", 1, 1, 1, W::Combo, {kSolid, kLiquid}},
        {"肥料名", "肥料名", 1, 2, 1, W::Combo, {}},
        {"酸碱性", "酸碱性", 1, 3, 1, W::Combo, {"酸性", "碱性", "中性"}},
        {"养分含量类型", "含量类型", 1, 4, 1, W::Combo, {kPercent, kGramPerLitre}},
        {"肥料养分", "肥料养分", 1, 5, 2, W::Entry, {}},
        {"单价", "单价(元/㎏)", 1, 7, 1, W::Entry, {}},
        {"耕层厚度", "耕层厚度", 3, 0, 1, W::Entry, {}},
        {"土壤容重", "土壤容重", 3, 1, 1, W::Entry, {}},
        {"根瘤菌供氮比", "根瘤菌供氮比", 3, 2, 1, W::Entry, {}},
        {"校正系数", "校正系数", 3, 3, 1, W::Entry, {}},
        {"氮肥利用率", "氮肥利用率", 3, 4, 1, W::Entry, {}},
        {"磷肥利用率", "磷肥利用率", 3, 5, 1, W::Entry, {}},
        {"钾肥利用率", "钾肥利用率", 3, 6, 1, W::Entry, {}},
        {"钙肥利用率", "钙肥利用率", 3, 7, 1, W::Entry, {}},
        {"收获物", "收获物", 6, 0, 1, W::Entry, {}},
        {"氮", "氮(N)", 6, 1, 1, W::Entry, {}},
        {"磷", "磷(P₂O₅)", 6, 2, 1, W::Entry, {}},
        {"钾", "钾(K₂O)", 6, 3, 1, W::Entry, {}},
        {"钙", "钙(Ca)", 6, 4, 1, W::Entry, {}},
        {"硫", "硫(S)", 6, 5, 1, W::Entry, {}},
        {"镁", "镁(Mg)", 6, 6, 1, W::Entry, {}},
        {"硼", "硼(B)", 6, 7, 1, W::Entry, {}},
        {"铁", "铁(Fe)", 8, 0, 1, W::Entry, {}},
        {"锌", "锌(Zn)", 8, 1, 1, W::Entry, {}},
        {"锰", "锰(Mn)", 8, 2, 1, W::Entry, {}},
        {"铜", "铜(Cu)", 8, 3, 1, W::Entry, {}},
        {"钼", "钼(Mo)", 8, 4, 1, W::Entry, {}},
        {"氯", "氯(Cl)", 8, 5, 1, W::Entry, {}},
        {"硅", "硅(Si)", 8, 6, 1, W::Entry, {}},
        {"钴", "钴(Co)", 8, 7, 1, W::Entry, {}},
    };
    return fields;
}

void build_content(SettingsWindow& w, const std::string& crop, const std::string& form) {
    for (const auto& f : settings_fields()) {
        w.form.set_text(f.name, "");
        if (f.widget == SettingsWidget::Combo) w.form.set_choices(f.name, f.choices);
    }
    w.form.set_text("作物", crop);
    w.form.set_text("肥料形态", form);
    w.form.set_text("肥料名", "尿素");
    w.form.set_text("养分含量类型", kPercent);
    for (const auto& n : need_fields()) w.form.set_text(n.field, "0.0");
    w.form.set_text(data_path_entry, w.state.back_path.string());
    show_coefficients(w, crop, form);
}

void reshow_needs_and_fertilizer(SettingsWindow& w) {
    show_crop_nutrition_need(w, w.state.current_crop);
    show_fertilizer_info(w, w.form.text("肥料名"));
}

// ---- Crop needs and coefficients -------------------------------------------------------------

const std::vector<NeedField>& need_fields() {
    using F = NeedFallback;
    static const std::vector<NeedField> fields{
        {"氮", "氮(N)", F::None, 0},           {"磷", "磷(P₂O₅)", F::None, 0},
        {"钾", "钾(K₂O)", F::None, 0},         {"钙", "钙(Ca)", F::Potassium, 0},
        {"硫", "硫(S)", F::PotassiumTenth, 0}, {"镁", "镁(Mg)", F::PotassiumTenth, 0},
        {"硼", "硼(B)", F::Fixed, 0.0001},     {"铁", "铁(Fe)", F::Fixed, 0.0001},
        {"锌", "锌(Zn)", F::Fixed, 0.0001},    {"锰", "锰(Mn)", F::Fixed, 0.0001},
        {"铜", "铜(Cu)", F::Fixed, 0.0001},    {"钼", "钼(Mo)", F::Fixed, 0.0001},
        {"氯", "氯(Cl)", F::Fixed, 0.0001},    {"硅", "硅(Si)", F::Fixed, 0.1},
        {"钴", "钴(Co)", F::Fixed, 0.0001},
    };
    return fields;
}

const std::vector<std::string>& coefficient_keys() {
    static const std::vector<std::string> keys{"耕层厚度",   "土壤容重",   "根瘤菌供氮比",
                                               "校正系数",   "氮肥利用率", "磷肥利用率",
                                               "钾肥利用率", "钙肥利用率"};
    return keys;
}

void show_crop_nutrition_need(SettingsWindow& w, const std::string& crop) {
    const Json* entry = w.state.bank.crop(crop);
    if (!entry) return;
    for (const auto& n : need_fields()) {
        auto it = entry->find(n.key);
        std::string field(n.field);
        if (it != entry->end())
            w.form.set_text(n.field, value_text(*it, kFieldText));
        else  // silicon and cobalt are optional and read as 0; a missing other need shows empty
            w.form.set_text(n.field, field == "硅" || field == "钴" ? "0" : "");
    }
    auto it = entry->find("收获物");
    w.form.set_text("收获物", it != entry->end() ? value_text(*it, kFieldText) : "");
}

void store_crop_need(SettingsWindow& w, const std::string& key, const Json& value) {
    w.state.bank.edit_crop(w.form.text("作物"))[key] = value;
}

namespace {

// A need or coefficient field: what it stores, and under which name messages speak of it.
struct NumberField {
    SettingKind kind;
    std::string key;
    const NeedField* need = nullptr;  // a need field's default
};

std::optional<NumberField> number_field(std::string_view field) {
    for (const auto& n : need_fields())
        if (field == n.field) return NumberField{SettingKind::需求, n.key, &n};
    for (const auto& key : coefficient_keys())
        if (field == key) return NumberField{SettingKind::系数, key};
    return std::nullopt;
}

// The default of a need field left empty; nothing for the three main nutrients, or when the
// potassium it is taken from does not read.
std::optional<double> need_default(const SettingsWindow& w, const NeedField& n) {
    std::optional<double> v;
    switch (n.fallback) {
        case NeedFallback::None:
            break;
        case NeedFallback::Potassium:
            v = w.form.number("钾");
            break;
        case NeedFallback::PotassiumTenth:
            v = w.form.number("钾");
            if (v) *v *= 0.1;
            break;
        case NeedFallback::Fixed:
            v = n.fixed;
            break;
    }
    return v;
}

void store_number(SettingsWindow& w, const NumberField& f, double value) {
    if (f.kind == SettingKind::需求)
        store_crop_need(w, f.key, value);
    else
        store_parameter(w, f.key, value);
}

// Stores the field's number when it reads and lies within its range.
bool store_typed(SettingsWindow& w, std::string_view field, const NumberField& f) {
    std::optional<double> v = w.form.number(field);
    if (!v || !in_setting_range(f.kind, f.key, *v)) return false;
    store_number(w, f, *v);
    return true;
}

// What the data bank holds for the field, as the field shows it.
std::string stored_text(const SettingsWindow& w, const NumberField& f) {
    const bool need = f.kind == SettingKind::需求;
    const Json* entry = w.state.bank.crop(need ? w.form.text("作物") : w.state.current_crop);
    if (entry && !need) entry = find_object(*entry, w.form.text("肥料形态"));
    if (!entry) return "";
    auto it = entry->find(f.key);
    return it == entry->end() ? "" : value_text(*it, kFieldText);
}

bool blank(const std::string& text) {
    return text.find_first_not_of(" \t") == std::string::npos;
}

}  // namespace

bool need_input(SettingsWindow& w, std::string_view field) {
    if (field == "收获物") {
        store_harvest(w);
        return true;
    }
    auto f = number_field(field);
    return f && f->kind == SettingKind::需求 && store_typed(w, field, *f);
}

void number_field_entered(SettingsWindow& w, std::string_view field) {
    if (number_field(field)) w.entered_texts[std::string(field)] = w.form.text(field);
}

bool number_field_left(SettingsWindow& w, std::string_view field) {
    auto f = number_field(field);
    if (!f) return true;
    const std::string text = w.form.text(field);
    auto entered = w.entered_texts.find(field);
    const std::string before = entered != w.entered_texts.end() ? entered->second : stored_text(w, *f);
    if (text == before) return true;  // left as found: nothing to judge
    if (blank(text) && f->need) {
        if (auto v = need_default(w, *f->need); v && in_setting_range(f->kind, f->key, *v)) {
            w.form.set_text(field, number_text(*v));
            store_number(w, *f, *v);
            return true;
        }
    }
    const std::string label = f->need ? f->key : std::string(field);
    std::string why;
    if (std::optional<double> v = w.form.number(field))
        why = setting_range_error(f->kind, f->key, *v, label);
    else if (blank(text))
        why = "“" + label + "”不能为空。";
    else
        why = "“" + label + "”必须是数字，收到的是“" + text + "”。";
    if (why.empty()) return store_typed(w, field, *f);
    // Put back what the field held before, in the data bank too: the keys typed on the way
    // may have stored a value the user never meant ("1" of "1e308").
    w.form.set_text(field, before);
    if (stored_text(w, *f) != before) store_typed(w, field, *f);
    w.entered_texts[std::string(field)] = before;
    w.dialogs.warning("提醒", why + "未保存，仍为“" + before + "”。");
    return false;
}

void store_harvest(SettingsWindow& w) {
    store_crop_need(w, "收获物", w.form.text("收获物"));
}

void show_coefficients(SettingsWindow& w, const std::string& crop, const std::string& form) {
    const Json* entry = w.state.bank.crop(crop);
    if (!entry) return;
    const Json* set = find_object(*entry, form);
    for (const char* key : {"钙肥利用率", "氮肥利用率", "磷肥利用率", "钾肥利用率", "耕层厚度",
                            "土壤容重", "根瘤菌供氮比", "校正系数"}) {
        const Json* v = nullptr;
        if (set) {
            auto it = set->find(key);
            if (it != set->end()) v = &*it;
        }
        w.form.set_text(key, v ? value_text(*v, kFieldText) : "");
    }
}

void store_parameter(SettingsWindow& w, const std::string& key, double value) {
    std::string form = w.form.text("肥料形态");
    // The form field is editable: a text naming another member of the crop entry (a need,
    // "收获物") must not turn that member into a coefficient set.
    if (const Json* entry = w.state.bank.crop(w.state.current_crop)) {
        auto it = entry->find(form);
        if (it != entry->end() && !it->is_object()) return;
    }
    Json& entry = w.state.bank.edit_crop(w.state.current_crop);
    if (!entry.contains(form)) entry[form] = Json::object();
    entry[form][key] = value;
}

bool coefficient_input(SettingsWindow& w, std::string_view field) {
    auto f = number_field(field);
    return f && f->kind == SettingKind::系数 && store_typed(w, field, *f);
}

// ---- Fertiliser catalogue --------------------------------------------------------------------

void show_fertilizer_info(SettingsWindow& w, const std::string& name) {
    std::string content_type = w.form.text("养分含量类型");
    w.state.bank.fill_catalogue(content_type);
    static const Json none = Json::object();
    const Json& catalogue =
        w.state.bank.catalogue(content_type) ? *w.state.bank.catalogue(content_type) : none;
    w.form.set_choices("肥料名", catalogue_names(catalogue));
    if (catalogue.empty()) return;
    std::string acidity;
    if (const Json* entry = find_object(catalogue, name)) {
        auto it = entry->find("酸碱性");
        if (it != entry->end() && it->is_string()) acidity = it->get<std::string>();
    }
    w.form.set_text("酸碱性", acidity);
    w.form.set_text("肥料养分", content_text_of(w.state, name, content_type));
    w.form.set_text("单价", price_text(w.state.bank.content(), content_type, name));
}

void reload_fertilizer(SettingsWindow& w) {
    std::string content_type = w.form.text("养分含量类型");
    w.state.bank.fill_catalogue(content_type);
    std::string first = first_fertilizer(w.state, content_type);
    w.form.set_text("肥料名", first);
    show_fertilizer_info(w, first);
}

void switch_to_form(SettingsWindow& w) {
    std::string form = w.form.text("肥料形态");
    show_coefficients(w, w.state.current_crop, form);
    std::string content_type = content_type_of(form);
    w.form.set_text("养分含量类型", content_type);
    std::string first = first_fertilizer(w.state, content_type);
    w.form.set_text("肥料名", first);
    show_fertilizer_info(w, first);
}

void switch_to_content_type(SettingsWindow& w) {
    std::string content_type = w.form.text("养分含量类型");
    std::string form = form_of(content_type);
    w.form.set_text("肥料形态", form);
    // Coefficient edits go to the form now shown, so its coefficients are shown as well.
    show_coefficients(w, w.state.current_crop, form);
    std::string first = first_fertilizer(w.state, content_type);
    w.form.set_text("肥料名", first);
    show_fertilizer_info(w, first);
}

void choose_fertilizer_name(SettingsWindow& w) {
    show_fertilizer_info(w, w.form.text("肥料名"));
}

void choose_acidity(SettingsWindow& w) {
    save_fertilizer_content(w, w.form.text("酸碱性"));
}

void add_fertilizer(SettingsWindow& w) {
    std::string name = w.form.text("肥料名");
    std::string content_type = w.form.text("养分含量类型");
    const Json* catalogue = w.state.bank.catalogue(content_type);
    if (!catalogue || !catalogue->contains(name))
        w.state.bank.edit_catalogue(content_type)[name] =
            Json{{"养分", Json::object()}, {"酸碱性", "中性"}};
    std::vector<std::string> names = catalogue_names(*w.state.bank.catalogue(content_type));
    w.form.set_text("肥料养分", content_text_of(w.state, name, content_type));
    w.form.set_text("单价", price_text(w.state.bank.content(), content_type, name));
    w.form.set_choices("肥料名", names);
}

bool store_price(SettingsWindow& w) {
    std::string name = w.form.text("肥料名");
    std::string content_type = w.form.text("养分含量类型");
    PriceText typed = read_price(w.form.text("单价"));
    // A refused price leaves the field showing what is stored, not what was refused.
    auto show_stored = [&] {
        w.form.set_text("单价", price_text(w.state.bank.content(), content_type, name));
    };
    if (!typed.ok) {
        w.dialogs.warning(
            "提醒", typed.error + "\n请输入" + price_label(content_type) + "，或清空以删除单价。");
        show_stored();
        return false;
    }
    std::string failure = set_fertilizer_price(w.state, content_type, name, typed.price);
    if (!failure.empty()) {
        w.dialogs.warning("提醒", failure + "\n请先在“肥料名”中按回车添加该肥料。");
        show_stored();
        return false;
    }
    show_stored();
    return true;
}

void save_fertilizer_content(SettingsWindow& w, const std::optional<std::string>& acidity) {
    std::string name = w.form.text("肥料名");
    std::string content_type = w.form.text("养分含量类型");
    std::string refused = save_content_text(w.state, name, w.form.text("肥料养分"), content_type);
    if (acidity) w.state.bank.edit_catalogue(content_type)[name]["酸碱性"] = *acidity;
    if (!refused.empty()) {
        w.dialogs.warning("提醒", refused + "\n“" + name + "”的养分含量未保存。");
        // The field shows what is stored; the message named what was refused.
        w.form.set_text("肥料养分", content_text_of(w.state, name, content_type));
        return;
    }
    show_fertilizer_info(w, name);
}

// ---- Data folder -----------------------------------------------------------------------------

std::optional<std::filesystem::path> path_select_button(SettingsWindow& w) {
    if (!w.dialogs.ask_yes_no("提醒", "是否更改路径？")) return std::nullopt;
    return w.dialogs.choose_folder("选择数据文件夹", w.state.back_path.parent_path());
}

bool change_data_folder(SettingsWindow& w, const std::filesystem::path& folder,
                        const std::function<SaveResult()>& save_first) {
    namespace fs = std::filesystem;
    AppState& s = w.state;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        w.dialogs.error("错误", "文件夹不存在，路径未更改：\n" + folder.string());
        return false;
    }
    if (fs::equivalent(folder, s.back_path, ec)) return false;
    // The new folder is held before anything is read from it; the old one until the switch.
    DataFolderLock::Attempt held = DataFolderLock::try_lock(folder, kDesktopProgram);
    if (held.busy) {
        w.dialogs.error("错误", "数据文件夹 " + folder.string() + " 正由另一个程序使用（" +
                                    held.holder + "），路径未更改。");
        return false;
    }
    // Read the new folder's data bank before anything changes: a file that exists but does not
    // read would be overwritten by the next save, so such a folder is refused.
    fs::path bank_file = folder / "data_bank_施肥.txt";
    std::optional<Json> incoming;
    if (fs::exists(bank_file, ec)) {
        std::optional<std::string> bytes = read_file(bank_file);
        bool blank = bytes && bytes->find_first_not_of(" \t\r\n") == std::string::npos;
        if (bytes && !blank) incoming = json_parse(*bytes);
        bool usable = blank || (incoming && (incoming->is_object() || json_is_empty(*incoming)));
        if (!usable) {
            w.dialogs.error("错误",
                            "新路径中的数据文件无法读取，路径未更改：\n" + bank_file.string());
            return false;
        }
    }
    // What the open windows changed belongs to the old folder: it is saved there first.
    if (save_first) {
        if (SaveResult saved = save_first(); !saved) {
            w.dialogs.error("错误", "当前的修改未能保存到原数据文件夹，路径未更改：\n" +
                                        saved.reason);
            return false;
        }
    }
    // The new folder takes the data bank at once below: one it cannot take is refused here.
    if (AtomicFile probe(bank_file); !probe.ok()) {
        w.dialogs.error("错误", "新路径无法写入，路径未更改：\n" + probe.failure().reason);
        return false;
    }
    fs::create_directories(s.back_path_default, ec);
    SaveResult written = write_file_atomic(s.back_path_default / "back_path.txt", folder.string());
    if (!written) {
        w.dialogs.error("错误", "路径文件写入失败，路径未更改：\n" + written.reason);
        return false;
    }
    s.lock = std::move(held.lock);  // the old folder is free from here on
    // This program now holds the new folder (or nobody can: a read-only medium).
    s.read_only = false;
    s.read_only_reason.clear();
    s.back_path = folder;
    s.bank_path = folder / "data_bank_施肥.txt";
    s.record_path = folder / "当前记录位置备份.txt";
    w.form.set_text(data_path_entry, folder.string());
    if (incoming && incoming->is_object()) {
        // The records shown next are the new folder's: so is the position among them.
        if (incoming->contains("土壤养分")) {
            auto position = read_file(s.record_path);
            s.current_record_index = position ? record_index_from(*position) : 0;
        }
        s.bank.merge_sections(std::move(*incoming));
    }
    // From now on the new folder holds the data bank, also when nothing changes before the end.
    s.bank.require_save();
    if (SaveResult saved = save_first ? save_first() : save_bank(s); !saved)
        w.dialogs.error("错误", "已改用新路径，但数据库未能写入新文件夹：\n" + saved.reason);
    else if (!saved.note.empty())
        w.dialogs.warning("提醒", "已改用新路径。" + saved.note);
    return true;
}

bool path_change_button(SettingsWindow& w, const std::function<SaveResult()>& save_first) {
    // Whatever the answer, the bank is written at exit: to the new folder if there is one.
    w.state.bank.require_save();
    bool changed = false;
    if (auto folder = path_select_button(w);
        folder && folder->string() != w.state.back_path.string())
        changed = change_data_folder(w, *folder, save_first);
    show_coefficients(w, w.state.current_crop, w.form.text("肥料形态"));
    show_crop_nutrition_need(w, w.state.current_crop);
    reload_fertilizer(w);
    return changed;
}

}  // namespace sendrilo
