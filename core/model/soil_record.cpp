#include "core/model/soil_record.h"

#include <cmath>

#include "core/model/number_text.h"
#include "core/model/nutrient_text.h"
#include "core/model/soil_value_text.h"

namespace sendrilo {

namespace {

bool blank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

SoilValue SoilValue::of_json(const Json& value) {
    SoilValue v;
    if (value.is_null()) return v;
    if (value.is_number()) {
        v.kind = Kind::Number;
        v.number = value.get<double>();
        v.whole = value.is_number_integer();
        return v;
    }
    v.kind = Kind::Text;
    v.text = value_text(value);
    return v;
}

SoilValue SoilValue::of_text(std::string_view typed) {
    SoilValue v;
    if (blank(typed)) return v;
    if (auto n = read_number(typed)) {
        v.kind = Kind::Number;
        v.number = *n;
        return v;
    }
    v.kind = Kind::Text;
    v.text = std::string(typed);
    return v;
}

std::optional<double> SoilValue::reading() const {
    switch (kind) {
        case Kind::Number:
            return number;
        case Kind::Text:
            return read_number(text);
        case Kind::Absent:
            break;
    }
    return std::nullopt;
}

double SoilValue::amount() const {
    auto r = reading();
    return r ? std::fabs(*r) : 0.0;
}

namespace {

// A text's reading by the one rule of soil value texts; the range is the formula's business.
SoilText text_reading(const std::string& text) {
    static const SoilValueInfo any{std::nullopt, "", "", "", "", ""};
    return classify_soil_text(text, any);
}

}  // namespace

bool SoilValue::has_result() const {
    if (kind == Kind::Number) return number != 0;
    if (kind == Kind::Text) {
        if (blank(text)) return false;
        if (auto r = read_number(text)) return *r != 0;
        return text_reading(text).kind == SoilTextKind::DetectionLimit;
    }
    return false;
}

std::optional<double> SoilValue::detection_limit() const {
    if (kind != Kind::Text || blank(text) || read_number(text)) return std::nullopt;
    const SoilText t = text_reading(text);
    if (t.kind != SoilTextKind::DetectionLimit || !(t.number > 0)) return std::nullopt;
    return t.number;
}

bool SoilValue::below(double critical, bool at_or_below) const {
    if (auto limit = detection_limit()) return *limit <= critical;
    auto r = reading();
    if (!r) return false;
    return deficient(*r, critical, at_or_below ? CriticalUse::RecordShown : CriticalUse::Typing);
}

std::string SoilValue::shown(bool zero_is_empty) const {
    if (kind == Kind::Text) return text;
    if (kind == Kind::Absent || (zero_is_empty && number == 0)) return "";
    return whole ? number_text(static_cast<long long>(number)) : number_text(number);
}

const SoilValue& SoilRecord::value(const SoilValueInfo& info) const {
    if (info.nutrient) return 养分[*info.nutrient];
    return info.record_key == std::string_view("pH") ? pH : 有机质;
}

SoilValue& SoilRecord::value(const SoilValueInfo& info) {
    return const_cast<SoilValue&>(std::as_const(*this).value(info));
}

std::string SoilRecord::joined_location() const {
    std::string out;
    for (const auto& level : 地点) out += level;
    return out;
}

namespace {

// Slots of a record's values: 0..6 the location levels, 7 + i the row i of soil_value_table(),
// then the area.
constexpr int kFirstSoilSlot = 7;
int area_slot() { return kFirstSoilSlot + static_cast<int>(soil_value_table().size()); }

// A stored value into its slot: a null location stays empty, a soil value reads as of_json says.
void take(SoilRecord& r, int slot, const Json& value) {
    if (slot < kFirstSoilSlot) {
        if (!value.is_null()) r.地点[static_cast<std::size_t>(slot)] = value_text(value);
    } else if (slot == area_slot()) {
        r.面积 = SoilValue::of_json(value);
    } else {
        r.value(soil_value_table()[static_cast<std::size_t>(slot - kFirstSoilSlot)]) =
            SoilValue::of_json(value);
    }
}

}  // namespace

SoilRecord soil_record(const Json& record) {
    SoilRecord r;
    if (!record.is_object()) return r;
    const auto& levels = location_levels();
    for (std::size_t l = 0; l < levels.size(); ++l)
        if (auto it = record.find(levels[l]); it != record.end())
            take(r, static_cast<int>(l), *it);
    const auto& values = soil_value_table();
    for (std::size_t v = 0; v < values.size(); ++v)
        if (auto it = record.find(values[v].record_key); it != record.end())
            take(r, kFirstSoilSlot + static_cast<int>(v), *it);
    if (auto it = record.find(kAreaKey); it != record.end()) take(r, area_slot(), *it);
    return r;
}

SoilRecordReader::SoilRecordReader(const RecordTable& table)
    : table_(table), slot_(table.key_count(), -1) {
    const auto& levels = location_levels();
    for (std::size_t l = 0; l < levels.size(); ++l)
        if (auto id = table.key_id(levels[l])) slot_[*id] = static_cast<int>(l);
    const auto& values = soil_value_table();
    for (std::size_t v = 0; v < values.size(); ++v)
        if (auto id = table.key_id(values[v].record_key))
            slot_[*id] = kFirstSoilSlot + static_cast<int>(v);
    if (auto id = table.key_id(kAreaKey)) slot_[*id] = area_slot();
}

SoilRecord SoilRecordReader::operator()(std::size_t i) const {
    SoilRecord r;
    table_.for_each(i, [&](std::uint32_t key, const Json& value) {
        if (key < slot_.size() && slot_[key] >= 0) take(r, slot_[key], value);
    });
    return r;
}

}  // namespace sendrilo
