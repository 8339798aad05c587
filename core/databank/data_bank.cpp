#include "core/databank/data_bank.h"

#include "core/model/number_text.h"

namespace sendrilo {

namespace {

// The child object under `key`, made an empty object when missing or of another type. Any
// reference into `parent`'s other members is invalid afterwards (ordered objects are vectors).
Json& child_object(Json& parent, const std::string& key) {
    if (!parent.is_object()) parent = Json::object();
    auto it = parent.find(key);
    if (it == parent.end() || !it->is_object()) parent[key] = Json::object();
    return parent[key];
}

// The child object under `key`, created when missing; nothing when either is of another type.
Json* child_object_if_fits(Json& parent, const std::string& key) {
    if (!parent.is_object()) return nullptr;
    if (!parent.contains(key)) parent[key] = Json::object();
    Json& child = parent[key];
    return child.is_object() ? &child : nullptr;
}

JsonPointer part(std::initializer_list<std::string> keys) {
    JsonPointer p;
    for (const auto& key : keys) p /= key;
    return p;
}

}  // namespace

void DataBank::touch(const JsonPointer& part, const char* label) {
    steps_.touch(content_, part, label);
    if (on_change) on_change();
}

void DataBank::load(Json document) {
    load(bank_content(std::move(document)));
}

void DataBank::load(BankContent content) {
    content_ = std::move(content);
    steps_.clear();
    saved_state_ = snapshot_state_ = steps_.state();
    force_write_ = false;
    if (on_change) on_change();
}

void DataBank::saved(std::uint64_t state) {
    saved_state_ = state;
    if (state == steps_.state()) force_write_ = false;
}

bool DataBank::undo() {
    const bool done = steps_.undo(content_);
    if (done && on_change) on_change();
    return done;
}

bool DataBank::redo() {
    const bool done = steps_.redo(content_);
    if (done && on_change) on_change();
    return done;
}

void DataBank::restore(Json document) {
    touch(JsonPointer(), "还原数据");
    content_ = bank_content(std::move(document));
}

void DataBank::merge_sections(Json incoming) {
    touch(JsonPointer(), "换用数据文件夹");
    Json& sections = content_.sections;
    if (!sections.is_object()) {
        sections = Json::object();
        content_.records.reset();
    }
    for (auto it = incoming.begin(); it != incoming.end(); ++it) {
        if (it.key() == kRecordsKey) {
            content_.records.reset();
            if (it->is_array()) {
                content_.records = RecordTable::of_json(*it);
                sections[kRecordsKey] = nullptr;
                continue;
            }
        }
        sections[it.key()] = std::move(it.value());
    }
}

// ---- Records ----

RecordTable* DataBank::edit_records() {
    if (!content_.records) return nullptr;
    touch(part({kRecordsKey}), "修改地块记录");
    return &*content_.records;
}

RecordTable* DataBank::records_to_append() {
    Json& sections = content_.sections;
    if (!sections.is_object()) return nullptr;
    if (!content_.records && sections.contains(kRecordsKey)) return nullptr;
    touch(part({kRecordsKey}), "添加地块记录");
    if (!content_.records) {
        content_.records.emplace();
        sections[kRecordsKey] = nullptr;
    }
    return &*content_.records;
}

void DataBank::set_record_value(long long index, const std::string& key, const Json& value) {
    RecordTable* records = content_.records ? &*content_.records : nullptr;
    if (!records || index < 0 || index >= static_cast<long long>(records->size()) ||
        !records->is_object(static_cast<std::size_t>(index))) {
        force_write_ = true;
        return;
    }
    touch(part({kRecordsKey}) / static_cast<std::size_t>(index), "修改地块记录");
    records->set(static_cast<std::size_t>(index), key, value);
}

void DataBank::soil_values_as_numbers(const std::vector<std::string>& keys) {
    if (!content_.records) {
        force_write_ = true;
        return;
    }
    touch(part({kRecordsKey}), "化验值存为数字");
    RecordTable& records = *content_.records;
    std::vector<std::pair<std::string, std::uint32_t>> ids;
    for (const auto& key : keys)
        if (auto id = records.key_id(key)) ids.emplace_back(key, *id);
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!records.is_object(i)) continue;
        Json record;
        bool changed = false;
        for (const auto& [key, id] : ids) {
            auto v = records.value(i, id);
            if (!v) continue;
            std::optional<Json> number;
            if (v->is_number() && !v->is_number_float())
                number = Json(v->get<double>());
            else if (v->is_string())
                if (auto d = read_number(v->get_ref<const std::string&>())) number = Json(*d);
            if (!number) continue;
            if (!changed) record = records[i];
            changed = true;
            record[key] = *number;
        }
        if (changed) records.replace(i, record);
    }
}

// ---- Catalogues ----

Json& DataBank::edit_catalogue(const std::string& type) {
    touch(part({kCataloguesKey, type}), "修改肥料");
    return child_object(child_object(content_.sections, kCataloguesKey), type);
}

void DataBank::fill_catalogue(const std::string& type) {
    if (Json* section = child_object_if_fits(content_.sections, kCataloguesKey))
        child_object_if_fits(*section, type);
}

void DataBank::fill_catalogue_defaults(const std::string& type) {
    fill_catalogue(type);
    Json* catalogue = const_cast<Json*>(this->catalogue(type));
    if (!catalogue) return;
    for (auto& entry : *catalogue) {
        if (!entry.is_object()) continue;
        if (!entry.contains("酸碱性")) entry["酸碱性"] = "中性";
        if (!entry.contains("养分")) entry["养分"] = Json::object();
    }
}

// ---- Crops ----

Json& DataBank::edit_crop(const std::string& name) {
    touch(part({kCropsKey, name}), "修改作物需肥");
    return child_object(child_object(content_.sections, kCropsKey), name);
}

// ---- Critical values ----

bool DataBank::set_threshold(const std::string& crop, const std::string& key, const Json& value) {
    Json* set = const_cast<Json*>(thresholds(crop));
    if (!set) return false;
    touch(part({kThresholdsKey, crop}), "修改临界值");
    (*set)[key] = value;
    return true;
}

void DataBank::drop_old_chloride_keys(const std::string& crop) {
    Json* set = const_cast<Json*>(thresholds(crop));
    if (!set) return;
    for (const char* old : {"有效氯", "氯"}) {
        if (set->contains(old)) {
            touch(part({kThresholdsKey, crop}), "修改临界值");
            set->erase(old);
        }
    }
}

// ---- Technique texts ----

void DataBank::set_technique(const std::string& crop, const std::string& form, std::string text) {
    touch(part({kTechniquesKey, crop}), "修改施肥技术");
    child_object(child_object(content_.sections, kTechniquesKey), crop)[form] = std::move(text);
}

void DataBank::remove_technique(const std::string& crop, const std::string& form) {
    Json* texts = const_cast<Json*>(content_.crop_techniques(crop));
    if (!texts || !texts->contains(form)) return;
    touch(part({kTechniquesKey, crop}), "修改施肥技术");
    texts->erase(form);
}

void DataBank::fill_technique(const std::string& crop, const std::string& form,
                              const std::string& text) {
    Json* section = child_object_if_fits(content_.sections, kTechniquesKey);
    Json* texts = section ? child_object_if_fits(*section, crop) : nullptr;
    if (texts && !texts->contains(form)) (*texts)[form] = text;
}

void DataBank::make_technique_editable(const std::string& crop) {
    child_object(child_object(content_.sections, kTechniquesKey), crop);
}

void DataBank::convert_old_liquid_technique(const std::string& crop) {
    Json* texts = const_cast<Json*>(content_.crop_techniques(crop));
    if (!texts || !texts->contains("水溶肥")) return;
    Json former = std::move((*texts)["水溶肥"]);
    texts->erase("水溶肥");
    (*texts)["液态肥"] = std::move(former);
}

void DataBank::save_blend_design(Json design) {
    touch(part({kBlendsKey}), "保存区域配方");
    Json& sections = content_.sections;
    if (!sections.is_object()) sections = Json::object();
    Json& list = sections[kBlendsKey];
    if (!list.is_array()) list = Json::array();
    const Json name = design.is_object() && design.contains("名称") ? design["名称"] : Json();
    for (Json& d : list)
        if (d.is_object() && d.contains("名称") && d["名称"] == name) {
            d = std::move(design);
            return;
        }
    list.push_back(std::move(design));
}

}  // namespace sendrilo
