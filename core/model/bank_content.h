#pragma once
// What the data bank holds, as plain data: its sections as a JSON document, with the soil records
// ("土壤养分"), when they are an array, kept apart in a compact table. The records' key stays in
// the document (its value null) so that the sections keep their order in the file. The formula
// reads the bank only through this; changes go through the data bank.

#include <optional>
#include <string>
#include <vector>

#include "core/model/json_file.h"
#include "core/model/record_table.h"

namespace sendrilo {

inline constexpr char kRecordsKey[] = "土壤养分";
inline constexpr char kCataloguesKey[] = "肥料养分";
inline constexpr char kCropsKey[] = "作物养分";
inline constexpr char kThresholdsKey[] = "临界养分";
inline constexpr char kTechniquesKey[] = "施肥技术";
// The saved compound blend designs, a list (added by this program; older ones keep it as it is).
inline constexpr char kBlendsKey[] = "区域配方";

struct BankContent {
    Json sections = Json::object();
    std::optional<RecordTable> records;

    bool operator==(const BankContent& other) const {
        return sections == other.sections && records == other.records;
    }

    // "肥料养分"[type]: a fertiliser catalogue ("百分比(%)" or "克/升"); nothing unless an object.
    const Json* catalogue(const std::string& type) const;
    // The content types that hold a catalogue, in file order.
    std::vector<std::string> catalogue_types() const;
    // "作物养分"[name]: a crop's needs and coefficients; nothing unless an object.
    const Json* crop(const std::string& name) const;
    // "临界养分"[crop]: a crop's critical values; nothing unless an object.
    const Json* thresholds(const std::string& crop) const;
    // "施肥技术"[crop]: a crop's technique texts by form; nothing unless an object.
    const Json* crop_techniques(const std::string& crop) const;
    // "施肥技术"[crop][form]: a technique text, of any type as stored.
    const Json* technique(const std::string& crop, const std::string& form) const;
};

// The record sequence "土壤养分", or nothing when the bank lacks it or it is no sequence.
inline const RecordTable* soil_records(const BankContent& content) {
    return content.records ? &*content.records : nullptr;
}

// The records of a document taken out into a table, when they are an array.
BankContent bank_content(Json document);
// The whole document again (for the few that need it as one value: tests, small banks).
Json bank_json(const BankContent& content);

}  // namespace sendrilo
