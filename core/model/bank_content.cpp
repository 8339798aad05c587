#include "core/model/bank_content.h"

namespace sendrilo {

namespace {

// The member `key` of `parent` when both are objects and, unless `any`, it is an object too.
const Json* member(const Json* parent, const std::string& key, bool any = false) {
    if (!parent || !parent->is_object()) return nullptr;
    auto it = parent->find(key);
    if (it == parent->end() || !(any || it->is_object())) return nullptr;
    return &*it;
}

}  // namespace

const Json* BankContent::catalogue(const std::string& type) const {
    return member(member(&sections, kCataloguesKey), type);
}

std::vector<std::string> BankContent::catalogue_types() const {
    std::vector<std::string> types;
    if (const Json* section = member(&sections, kCataloguesKey))
        for (auto it = section->begin(); it != section->end(); ++it)
            if (it->is_object()) types.push_back(it.key());
    return types;
}

const Json* BankContent::crop(const std::string& name) const {
    return member(member(&sections, kCropsKey), name);
}

const Json* BankContent::thresholds(const std::string& crop) const {
    return member(member(&sections, kThresholdsKey), crop);
}

const Json* BankContent::crop_techniques(const std::string& crop) const {
    return member(member(&sections, kTechniquesKey), crop);
}

const Json* BankContent::technique(const std::string& crop, const std::string& form) const {
    return member(crop_techniques(crop), form, true);
}

BankContent bank_content(Json document) {
    BankContent content;
    if (document.is_object()) {
        auto it = document.find(kRecordsKey);
        if (it != document.end() && it->is_array()) {
            content.records = RecordTable::of_json(*it);
            *it = nullptr;
        }
    }
    content.sections = std::move(document);
    return content;
}

Json bank_json(const BankContent& content) {
    Json document = content.sections;
    if (content.records) document[kRecordsKey] = content.records->to_json();
    return document;
}

}  // namespace sendrilo
