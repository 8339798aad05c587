#include "core/presenters/soil_columns.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/databank/app_state.h"
#include "core/model/number_text.h"
#include "core/presenters/work_form.h"

namespace sendrilo {

namespace {

// Soil keys measured as an exchangeable or available content, each with the names its total
// and other forms go by.
struct SoilNames {
    const char* key;
    const char* available;  // the lab's name of what the record holds
    std::vector<const char*> best;
    std::vector<const char*> related;  // a form of the element, below the bare element name
    std::vector<const char*> never;    // totals and reserves: never the available content
};

const std::vector<SoilNames>& soil_names() {
    static const std::vector<SoilNames> names{
        {"氮", "碱解氮", {"碱解氮", "水解性氮", "水解氮", "有效氮", "速效氮"}, {"铵态氮", "硝态氮"},
         {"全氮", "总氮"}},
        {"磷", "有效磷", {"有效磷", "速效磷"}, {}, {"全磷", "总磷"}},
        {"钾", "速效钾", {"速效钾", "有效钾"}, {}, {"缓效钾", "全钾", "总钾"}},
        {"钙", "交换性钙", {"交换性钙", "有效钙"}, {}, {"全钙"}},
        {"镁", "交换性镁", {"交换性镁", "有效镁"}, {}, {"全镁"}},
        {"硫", "有效硫", {"有效硫"}, {}, {"全硫"}},
        {"硼", "有效硼", {"有效硼", "水溶性硼"}, {}, {"全硼"}},
        {"钼", "有效钼", {"有效钼"}, {}, {"全钼"}},
        {"铁", "有效铁", {"有效铁"}, {}, {"全铁"}},
        {"锌", "有效锌", {"有效锌"}, {}, {"全锌"}},
        {"铜", "有效铜", {"有效铜"}, {}, {"全铜"}},
        {"锰", "有效锰", {"有效锰"}, {}, {"全锰"}},
        {"氯", "氯离子", {"氯离子", "水溶性氯"}, {}, {}},
        {"钴", "有效钴", {"有效钴"}, {}, {"全钴"}},
        {"硅", "有效硅", {"有效硅"}, {}, {"全硅"}},
        {"硒", "有效硒", {"有效硒"}, {}, {"全硒"}},
        {"钠", "交换性钠", {"交换性钠"}, {}, {"全钠"}},
    };
    return names;
}

bool ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// "pH", "PH" or "ph" standing alone, so that an English word holding "ph" is not taken for it.
bool names_ph(std::string_view header) {
    for (std::size_t i = 0; i + 1 < header.size(); ++i) {
        if ((header[i] | 0x20) != 'p' || (header[i + 1] | 0x20) != 'h') continue;
        bool before = i > 0 && ascii_letter(header[i - 1]);
        bool after = i + 2 < header.size() && ascii_letter(header[i + 2]);
        if (!before && !after) return true;
    }
    return false;
}

bool holds_name(std::string_view header, const KeyAlias& alias) {
    if (alias.name == "pH") return names_ph(header);
    return header.find(alias.name) != std::string_view::npos;
}

std::string available_name(std::string_view key) {
    for (const auto& s : soil_names())
        if (key == s.key) return s.available;
    return std::string(key);
}

}  // namespace

const std::vector<KeyAlias>& key_aliases() {
    static const std::vector<KeyAlias> aliases = [] {
        std::vector<KeyAlias> out{
            {"省", "省", 2},       {"市", "市", 2},       {"县", "县", 2},
            {"乡", "乡", 2},       {"镇", "乡", 2},       {"村", "村", 2},
            {"屯", "屯", 2},       {"村民小组", "屯", 2}, {"小组", "屯", 2},
            {"组", "屯", 2},       {"地块", "地块", 2},   {"田块", "地块", 2},
            {"有机质", "有机质", 2}, {"pH", "pH", 2},      {"酸碱度", "pH", 2},
        };
        for (const auto& s : soil_names()) {
            out.push_back({s.key, s.key, 2});
            for (const char* n : s.best) out.push_back({n, s.key, 3});
            for (const char* n : s.related) out.push_back({n, s.key, 1});
            for (const char* n : s.never) out.push_back({n, s.key, 0});
        }
        return out;
    }();
    return aliases;
}

std::string_view key_unit(std::string_view key) {
    // The legumes' fields hold 钴, the other crops' 硅.
    for (const char* crop : {"花生", ""})
        for (const SoilValueInfo& f : crop_soil_values(crop))
            if (f.record_key == key) return f.unit;
    return "";
}

bool is_location_key(std::string_view key) {
    const auto& levels = location_levels();
    return std::find(levels.begin(), levels.end(), key) != levels.end();
}

std::optional<KeyAlias> header_key(std::string_view header) {
    const KeyAlias* best = nullptr;
    for (const auto& alias : key_aliases()) {
        if (!holds_name(header, alias)) continue;
        if (!best || alias.name.size() > best->name.size()) best = &alias;
    }
    if (!best) return std::nullopt;
    return *best;
}

std::size_t keys_named(std::string_view header) {
    std::set<std::string> keys;
    for (const auto& alias : key_aliases())
        if (holds_name(header, alias)) keys.insert(alias.key);
    return keys.size();
}

ColumnMapping guess_columns(const std::vector<std::string>& headers) {
    ColumnMapping mapping(headers.size());
    std::vector<std::optional<KeyAlias>> named(headers.size());
    for (std::size_t j = 0; j < headers.size(); ++j) {
        mapping[j].header = headers[j];
        named[j] = header_key(headers[j]);
    }
    for (const auto& key : soil_record_keys()) {
        std::optional<std::size_t> winner;
        for (std::size_t j = 0; j < headers.size(); ++j) {
            if (!named[j] || named[j]->key != key || named[j]->rank == 0) continue;
            if (!winner || named[j]->rank > named[*winner]->rank) winner = j;
        }
        for (std::size_t j = 0; j < headers.size(); ++j) {
            if (!named[j] || named[j]->key != key) continue;
            if (winner && j == *winner) {
                mapping[j].key = key;
            } else if (named[j]->rank == 0) {
                mapping[j].note = named[j]->name + " 不是" + available_name(key) + "，未导入";
                if (winner) mapping[j].note += "（" + key + " 取自“" + headers[*winner] + "”）";
            } else {
                mapping[j].note = "“" + headers[*winner] + "”已作为 " + key + "，此列未导入";
            }
        }
    }
    return mapping;
}

std::optional<ColumnOverride> read_column_override(std::string_view text) {
    auto eq = text.rfind('=');
    if (eq == std::string_view::npos || eq == 0) return std::nullopt;
    std::string header(trim_blanks(text.substr(0, eq)));
    std::string key(trim_blanks(text.substr(eq + 1)));
    if (key != "-") {
        const auto& keys = soil_record_keys();
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) return std::nullopt;
    }
    if (header.empty()) return std::nullopt;
    return ColumnOverride{header, key};
}

void set_column_key(ColumnMapping& mapping, std::size_t column, const std::string& key) {
    if (!key.empty())
        for (std::size_t j = 0; j < mapping.size(); ++j)
            if (j != column && mapping[j].key == key) {
                mapping[j].key.clear();
                mapping[j].note = "“" + mapping[column].header + "”已作为 " + key + "，此列未导入";
            }
    mapping[column].key = key;
    mapping[column].note = key.empty() ? "选择了不导入" : "";
    mapping[column].by_user = true;
}

namespace {

// A header as a correction may name it: as written, or without the unit after it
// ("缓效钾" for "缓效钾(mg/kg)").
bool header_is(std::string_view header, const std::string& name) {
    header = trim_blanks(header);
    if (header == name) return true;
    auto unit = std::min(header.find('('), header.find("（"));
    return unit != std::string_view::npos && trim_blanks(header.substr(0, unit)) == name;
}

}  // namespace

std::vector<std::string> apply_column_overrides(ColumnMapping& mapping,
                                                const std::vector<ColumnOverride>& overrides) {
    std::vector<std::string> unmatched;
    for (const auto& [header, key] : overrides) {
        bool found = false;
        for (std::size_t j = 0; j < mapping.size(); ++j) {
            if (!header_is(mapping[j].header, header)) continue;
            set_column_key(mapping, j, key == "-" ? "" : key);
            found = true;
        }
        if (!found) unmatched.push_back(header);
    }
    return unmatched;
}

std::vector<ColumnOverride> mapping_corrections(const ColumnMapping& mapping) {
    std::vector<std::string> headers;
    for (const auto& c : mapping) headers.push_back(c.header);
    const ColumnMapping guess = guess_columns(headers);
    std::vector<ColumnOverride> out;
    for (std::size_t j = 0; j < mapping.size(); ++j)
        if (mapping[j].key != guess[j].key)
            out.emplace_back(std::string(trim_blanks(mapping[j].header)),
                             mapping[j].key.empty() ? "-" : mapping[j].key);
    return out;
}

std::vector<std::string> missing_soil_keys(const ColumnMapping& mapping) {
    std::vector<std::string> out;
    for (const auto& key : soil_record_keys()) {
        if (is_location_key(key)) continue;
        if (std::none_of(mapping.begin(), mapping.end(),
                         [&](const ColumnChoice& c) { return c.key == key; }))
            out.push_back(key);
    }
    return out;
}

namespace {

std::string location_number_text(double d) {
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
        return number_text(static_cast<long long>(d));
    return number_text(d);
}

}  // namespace

Json table_value(const std::string& key, const Json& cell, bool zero_is_empty) {
    if (cell.is_null()) return "";
    if (is_location_key(key)) {
        if (cell.is_number()) return location_number_text(cell.get<double>());
        if (cell.is_string()) return std::string(trim_blanks(cell.get_ref<const std::string&>()));
        return "";
    }
    std::optional<double> d;
    if (cell.is_number()) {
        d = cell.get<double>();
        if (!std::isfinite(*d)) return "";
    } else if (cell.is_string()) {
        const auto& s = cell.get_ref<const std::string&>();
        if (trim_blanks(s).empty()) return "";
        d = read_table_number(s);
        if (!d) return cell;
    } else {
        return "";
    }
    if (zero_is_empty && *d == 0.0) return "";
    return *d;
}

bool soil_cell_not_number(const Json& cell) {
    if (!cell.is_string()) return false;
    const auto& s = cell.get_ref<const std::string&>();
    return !trim_blanks(s).empty() && !read_table_number(s);
}

std::string header_text(const Json& cell) {
    if (cell.is_string()) return cell.get_ref<const std::string&>();
    if (cell.is_number()) return location_number_text(cell.get<double>());
    return "";
}

}  // namespace sendrilo
