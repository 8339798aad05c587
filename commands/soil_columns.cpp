/*
 * Decides which column of a lab table fills which record field, and turns its cells into stored
 * values. A header is first folded to plain characters, then searched for the longest known name,
 * which gives a field and a rank; for each field the column of highest rank wins and the losers
 * get a note saying why. Users' corrections are laid over that guess and can be worked out again
 * by comparing a mapping with a fresh guess. Throughout, a field is filled by at most one column
 * of a mapping.
 */
#include "commands/soil_columns.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/model/number_text.h"
#include "core/model/record_table.h"
#include "core/model/soil_value_text.h"
#include "core/model/soil_values.h"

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
    // key_aliases turns these lists into ranks: best 3, the bare key 2, related 1, never 0. The
    // never names have to be listed because they contain the element: 缓效钾 holds 钾 and would
    // otherwise pass as a plain 钾 column of rank 2. 氯化钾 stands under both 钾 and 氯; the earlier
    // entry is used, and it is 0 in both.
    static const std::vector<SoilNames> names{
        {"氮", "碱解氮", {"碱解氮", "水解性氮", "水解氮", "有效氮", "速效氮"}, {"铵态氮", "硝态氮"},
         {"全氮", "总氮"}},
        {"磷", "有效磷", {"有效磷", "速效磷"}, {}, {"全磷", "总磷"}},
        {"钾", "速效钾", {"速效钾", "有效钾", "交换性钾"}, {}, {"缓效钾", "全钾", "总钾", "氯化钾"}},
        {"钙", "交换性钙", {"交换性钙", "有效钙", "水溶性钙"}, {},
         {"全钙", "总钙", "碳酸钙", "CaCO3", "氧化钙", "钙镁比", "氯化钙"}},
        {"镁", "交换性镁", {"交换性镁", "有效镁", "水溶性镁"}, {}, {"全镁", "总镁", "氧化镁", "钙镁比"}},
        {"硫", "有效硫", {"有效硫", "水溶性硫"}, {}, {"全硫", "总硫"}},
        {"硼", "有效硼", {"有效硼", "水溶性硼"}, {}, {"全硼", "总硼"}},
        {"钼", "有效钼", {"有效钼"}, {}, {"全钼", "总钼"}},
        {"铁", "有效铁", {"有效铁", "有效态铁"}, {}, {"全铁", "总铁", "氧化铁", "游离铁"}},
        {"锌", "有效锌", {"有效锌", "有效态锌"}, {}, {"全锌", "总锌"}},
        {"铜", "有效铜", {"有效铜", "有效态铜"}, {}, {"全铜", "总铜"}},
        {"锰", "有效锰", {"有效锰", "有效态锰", "交换性锰"}, {}, {"全锰", "总锰", "易还原锰"}},
        {"氯", "氯离子", {"氯离子", "水溶性氯"}, {}, {"氯化钾", "氯化钙"}},
        {"钴", "有效钴", {"有效钴"}, {}, {"全钴", "总钴"}},
        {"硅", "有效硅", {"有效硅"}, {}, {"全硅", "总硅", "二氧化硅", "SiO2"}},
        {"硒", "有效硒", {"有效硒"}, {}, {"全硒", "总硒"}},
        {"钠", "交换性钠", {"交换性钠"}, {}, {"全钠", "总钠"}},
    };
    return names;
}

// A column of a soil-pollution table: its bare element names (铜, 锌) are totals.
constexpr const char* kPollutants[] = {"镉", "铅", "汞", "砷", "铬", "Cd", "Pb", "Hg", "As", "Cr"};
// Words that make any element column a total or a pollutant.
constexpr const char* kTotalWords[] = {"全量", "总量", "重金属", "污染"};

bool ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// "pH", "PH" or "ph" standing alone, so that an English word holding "ph" is not taken for it.
bool names_ph(std::string_view header) {
    for (std::size_t i = 0; i + 1 < header.size(); ++i) {
        // Setting bit 0x20 lowers an ASCII letter. "graph" is refused for the letter before its
        // "ph"; "土壤pH值" passes, as the bytes of Chinese characters are not ASCII letters.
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

bool holds_any(std::string_view text, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (text.find(w) != std::string_view::npos) return true;
    return false;
}

std::string available_name(std::string_view key) {
    for (const auto& s : soil_names())
        if (key == s.key) return s.available;
    return std::string(key);
}

// The part of a two-row header that names the column ("采样地点|乡镇" names 乡镇), and the group.
std::pair<std::string_view, std::string_view> split_group(std::string_view word) {
    // The last bar divides, so a header of three rows keeps both upper ones as its group.
    auto bar = word.rfind('|');
    if (bar == std::string_view::npos) return {word, {}};
    return {word.substr(bar + 1), word.substr(0, bar)};
}

// A pH column's rank: a water pH (H₂O, 水浸) first, a plain pH, then a salt pH (KCl, CaCl₂).
int ph_rank(std::string_view word) {
    // Water is tested before salt, so a header that names both ranks as water. These words are
    // matched after header_word, which has already made H₂O into H2O.
    if (holds_any(word, {"H2O", "h2o", "水浸", "水提", "水土比"})) return 3;
    if (salt_ph(word)) return 1;
    return 2;
}

}  // namespace

bool salt_ph(std::string_view word) {
    // "CaCl" stops before the digit, so it matches CaCl2 and CaCl₂ alike and works on a header
    // that has not been folded.
    return holds_any(word, {"KCl", "KCL", "kcl", "CaCl", "CACL", "cacl", "氯化钾", "氯化钙", "盐浸"});
}

const std::vector<KeyAlias>& key_aliases() {
    static const std::vector<KeyAlias> aliases = [] {
        // Compound words are listed beside the single characters they contain, because key_in
        // takes the longest name it finds: 村民小组 goes to 屯 and not to 村, and 县市区 is one 县 column
        // although it also holds 市.
        std::vector<KeyAlias> out{
            {"省", "省", 2},         {"市", "市", 2},         {"县", "县", 2},
            {"乡", "乡", 2},         {"镇", "乡", 2},         {"村", "村", 2},
            {"屯", "屯", 2},         {"村民小组", "屯", 2},   {"小组", "屯", 2},
            {"组", "屯", 2},         {"地块", "地块", 2},     {"田块", "地块", 2},
            {"县市区", "县", 2},     {"区县", "县", 2},       {"县区", "县", 2},
            {"旗县", "县", 2},       {"地市", "市", 2},       {"盟市", "市", 2},
            {"街道", "乡", 2},       {"苏木", "乡", 2},       {"社区", "村", 2},
            {"嘎查", "村", 2},       {"自然村", "屯", 2},     {"村民组", "屯", 2},
            {"有机质", "有机质", 2}, {"pH", "pH", 2},         {"酸碱度", "pH", 2},
            {"经度", "经度", 2},     {"东经", "经度", 2},     {"纬度", "纬度", 2},
            {"北纬", "纬度", 2},     {"面积", "面积", 2},     {"户主", "户主", 2},
            {"农户姓名", "户主", 2}, {"户主姓名", "户主", 2}, {"农户", "户主", 2},
            {"联系电话", "联系电话", 2}, {"电话", "联系电话", 2}, {"手机", "联系电话", 2},
            {"样品编号", "样品编号", 2}, {"样品号", "样品编号", 2}, {"样品编码", "样品编号", 2},
            {"野外编号", "样品编号", 2}, {"统一编号", "样品编号", 2},
            {"采样地点", "地点", 2}, {"采样地址", "地点", 2}, {"采样位置", "地点", 2},
            {"取样地点", "地点", 2}, {"详细地址", "地点", 2}, {"地址", "地点", 2},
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

const std::vector<std::string>& extra_record_keys() {
    static const std::vector<std::string> keys{"经度", "纬度", "面积", "户主", "联系电话"};
    return keys;
}

const std::vector<std::string>& mapped_keys() {
    static const std::vector<std::string> keys = [] {
        // The order here is the order in which guess_shown_columns settles the fields, and the
        // list is what read_column_override accepts.
        std::vector<std::string> out = soil_record_keys();
        for (const auto& k : extra_record_keys()) out.push_back(k);
        out.push_back(kSampleKey);
        out.push_back(kWholePlaceKey);
        return out;
    }();
    return keys;
}

std::string_view key_unit(std::string_view key) {
    // The legumes' fields hold 钴, the other crops' 硅.
    for (const char* crop : {"花生", ""})
        for (const SoilValueInfo& f : crop_soil_values(crop))
            if (f.record_key == key) return f.unit;
    if (key == "面积") return "亩";
    return "";
}

bool is_location_key(std::string_view key) {
    const auto& levels = location_levels();
    return std::find(levels.begin(), levels.end(), key) != levels.end();
}

bool is_text_key(std::string_view key) {
    return is_location_key(key) || key == "户主" || key == "联系电话" || key == kSampleKey ||
           key == kWholePlaceKey;
}

// pH and 有机质 are not in the table, so words such as 全量 in their headers do not lower their rank.
bool is_element_key(std::string_view key) {
    return std::any_of(soil_names().begin(), soil_names().end(),
                       [&](const SoilNames& s) { return key == s.key; });
}

// Walks the bytes and folds whole UTF-8 characters: blanks go, full-width forms become ASCII, and
// the rest is copied byte by byte and so stays intact. "有效磷（ｍｇ／ｋｇ）" becomes "有效磷(mg/kg)".
std::string header_word(std::string_view header) {
    std::string out;
    out.reserve(header.size());
    for (std::size_t i = 0; i < header.size();) {
        auto c = static_cast<unsigned char>(header[i]);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (header.substr(i, 3) == "\xE3\x80\x80") {  // U+3000
            i += 3;
            continue;
        }
        if (header.substr(i, 2) == "\xC2\xA0") {
            i += 2;
            continue;
        }
        // Full-width ASCII U+FF01..U+FF5E: EF BC 81..BF, EF BD 80..9E.
        if (c == 0xEF && i + 2 < header.size()) {
            auto b1 = static_cast<unsigned char>(header[i + 1]);
            auto b2 = static_cast<unsigned char>(header[i + 2]);
            // For "（", EF BC 88, this gives 0xFF00 + 8 = U+FF08, and then 0xFF08 - 0xFF01 + 0x21 =
            // 0x28, the ASCII bracket. Other characters that begin with EF fall outside the range
            // and are copied as they are.
            unsigned cp = 0;
            if (b1 == 0xBC && b2 >= 0x81) cp = 0xFF00 + (b2 - 0x80);
            if (b1 == 0xBD && b2 <= 0x9E) cp = 0xFF40 + (b2 - 0x80);
            if (cp >= 0xFF01 && cp <= 0xFF5E) {
                out += static_cast<char>(cp - 0xFF01 + 0x21);
                i += 3;
                continue;
            }
        }
        // Subscript digits ₀..₉ (E2 82 80..89), superscript ² ³ and ⁺ as plain signs.
        if (c == 0xE2 && i + 2 < header.size() && static_cast<unsigned char>(header[i + 1]) == 0x82 &&
            static_cast<unsigned char>(header[i + 2]) >= 0x80 &&
            static_cast<unsigned char>(header[i + 2]) <= 0x89) {
            out += static_cast<char>('0' + (static_cast<unsigned char>(header[i + 2]) - 0x80));
            i += 3;
            continue;
        }
        if (header.substr(i, 2) == "\xC2\xB2" || header.substr(i, 2) == "\xC2\xB3") {
            out += header[i + 1] == '\xB2' ? '2' : '3';
            i += 2;
            continue;
        }
        if (header.substr(i, 3) == "\xE2\x81\xBA") {
            out += '+';
            i += 3;
            continue;
        }
        if (header.substr(i, 3) == "\xE3\x80\x90" || header.substr(i, 3) == "\xE3\x80\x91") {
            // As ASCII brackets they are recognised by header_name, which drops what they enclose.
            out += header[i + 2] == '\x90' ? '[' : ']';  // 【】
            i += 3;
            continue;
        }
        out += header[i++];
    }
    return out;
}

std::string header_name(std::string_view header) {
    const std::string word = header_word(header);
    std::string out;
    // Round and square brackets share one count. A closing bracket with none open is kept as text,
    // and an opening one that is never closed drops the rest of the header.
    int depth = 0;
    for (char c : word) {
        if (c == '(' || c == '[') {
            ++depth;
        } else if ((c == ')' || c == ']') && depth > 0) {
            --depth;
        } else if (depth == 0) {
            out += c;
        }
    }
    return out;
}

namespace {

std::optional<KeyAlias> key_in(std::string_view text) {
    // pH comes before the aliases, so that "氯化钾pH" is read as a pH column and not as one of 钾.
    if (names_ph(text)) return KeyAlias{"pH", "pH", ph_rank(text)};
    const KeyAlias* best = nullptr;
    for (const auto& alias : key_aliases()) {
        if (alias.name == "pH" || !holds_name(text, alias)) continue;
        // Lengths are in bytes: in "速效钾" the full name has 9 and beats the bare 钾 with 3, which
        // gives rank 3 instead of 2. At equal length the earlier alias stays.
        if (!best || alias.name.size() > best->name.size()) best = &alias;
    }
    if (!best) return std::nullopt;
    return *best;
}

}  // namespace

std::optional<KeyAlias> header_key(std::string_view header) {
    const std::string word = header_word(header);
    const std::string name = header_name(header);
    auto [named_part, group] = split_group(name);
    auto [word_part, word_group] = split_group(word);
    // The column's own name is tried without its brackets, then with them, and the group above it
    // last. "K(速效钾)" names nothing as "K" and is found in the second step; a group decides only
    // when the column itself names no field.
    std::optional<KeyAlias> found = key_in(named_part);
    if (!found) found = key_in(word_part);
    if (!found && !group.empty()) found = key_in(group);
    if (!found) return std::nullopt;
    // The name was searched without brackets, where "pH(H2O)" is a plain pH of rank 2. Ranking the
    // whole word again raises it to 3.
    if (found->key == "pH") found->rank = ph_rank(word);
    // A group over the column ("重金属" over 铜) or a word such as 全量 makes it a total.
    if (is_element_key(found->key))
        for (const char* w : kTotalWords)
            if (word.find(w) != std::string::npos) found->rank = 0;
    return found;
}

bool names_header_word(std::string_view header) {
    const std::string name = header_name(header);
    const std::string_view part = split_group(name).first;
    if (part.empty()) return false;
    // Counted in bytes, "pH值" being 5; a longer text that merely mentions pH is not a header.
    if (names_ph(part)) return part.size() <= 8;  // "pH", "pH值", "PH"
    static constexpr std::string_view kPrefixes[] = {"", "所在", "采样", "土壤", "所属"};
    static constexpr std::string_view kSuffixes[] = {"", "名称", "名", "编号", "号", "值", "含量",
                                                     "代码", "名字", "(mg/kg)"};
    // Prefix, name and suffix must fill the text exactly. "采样村名称" is 采样 + 村 + 名称, 6 + 3 + 6 = 15
    // bytes, and passes; the place name "大村" does not, as 大 is no prefix.
    for (const auto& alias : key_aliases())
        for (auto pre : kPrefixes)
            for (auto suf : kSuffixes)
                if (part.size() == pre.size() + alias.name.size() + suf.size() &&
                    part.starts_with(pre) && part.ends_with(suf) &&
                    part.substr(pre.size(), alias.name.size()) == alias.name)
                    return true;
    return false;
}

// Counts distinct fields, not names: "乡镇" gives 1, since 乡 and 镇 share a field, and "省市县" gives 3.
// Brackets and group are searched too.
std::size_t keys_named(std::string_view header) {
    std::set<std::string> keys;
    const std::string word = header_word(header);
    for (const auto& alias : key_aliases())
        if (holds_name(word, alias)) keys.insert(alias.key);
    return keys.size();
}

namespace {
ColumnMapping guess_shown_columns(const std::vector<std::string>& headers);
}  // namespace

ColumnMapping guess_columns(const std::vector<std::string>& all_headers,
                            const std::vector<bool>& hidden) {
    // A hidden column (an old result the lab put away) is guessed as naming nothing.
    auto is_hidden = [&](std::size_t j) { return j < hidden.size() && hidden[j]; };
    std::vector<std::string> headers = all_headers;
    // Emptied before the guess, so a hidden column can neither win a field from a shown one nor
    // make the table look like a pollution table.
    for (std::size_t j = 0; j < headers.size(); ++j)
        if (is_hidden(j)) headers[j].clear();
    ColumnMapping mapping = guess_shown_columns(headers);
    for (std::size_t j = 0; j < headers.size(); ++j) {
        if (!is_hidden(j)) continue;
        // The real header goes back in after the guess. The note is given only to a column that
        // would have named a field.
        mapping[j].header = all_headers[j];
        mapping[j].hidden = true;
        if (header_key(all_headers[j])) mapping[j].note = "表中隐藏的列，未导入";
    }
    return mapping;
}

namespace {

ColumnMapping guess_shown_columns(const std::vector<std::string>& headers) {
    ColumnMapping mapping(headers.size());
    std::vector<std::optional<KeyAlias>> named(headers.size());
    // In a soil-pollution table the bare element names (铜, 锌) are total contents.
    bool pollution = false;
    // Only the Chinese names are searched for here; as plain substrings, symbols such as As or Cr
    // would also turn up inside other words.
    for (const auto& h : headers)
        for (const char* p : kPollutants)
            if ((static_cast<unsigned char>(p[0]) >= 0x80) && header_name(h).find(p) != std::string::npos)
                pollution = true;
    for (std::size_t j = 0; j < headers.size(); ++j) {
        mapping[j].header = headers[j];
        named[j] = header_key(headers[j]);
        // Applies to a column whose whole name, brackets aside, is the element: "铜(mg/kg)" falls
        // to -1 while "有效铜" keeps 3. The value -1 rather than 0 selects a note of its own below.
        if (pollution && named[j] && named[j]->name == named[j]->key && named[j]->rank > 0 &&
            is_element_key(named[j]->key) &&
            std::string(split_group(header_name(headers[j])).first) == named[j]->key)
            named[j]->rank = -1;
    }
    // A column names at most one field, so it is settled in at most one round. Ranks of 0 and
    // below can never win, and among equal ranks the leftmost column does.
    for (const auto& key : mapped_keys()) {
        std::optional<std::size_t> winner;
        for (std::size_t j = 0; j < headers.size(); ++j) {
            if (!named[j] || named[j]->key != key || named[j]->rank <= 0) continue;
            if (!winner || named[j]->rank > named[*winner]->rank) winner = j;
        }
        for (std::size_t j = 0; j < headers.size(); ++j) {
            if (!named[j] || named[j]->key != key) continue;
            if (winner && j == *winner) {
                mapping[j].key = key;
                if (key == "pH" && named[j]->rank == 1)
                    mapping[j].note = "表中只有盐浸 pH，按 pH 导入";
            } else if (named[j]->rank == -1) {
                mapping[j].note = "“" + key + "”在重金属表中是全量，不是" + available_name(key) + "，未导入";
            } else if (named[j]->rank == 0) {
                // A bare element name says nothing about the form, so the note then quotes the
                // whole header; otherwise the name found, such as 全钾, is enough.
                const std::string what = named[j]->name == key ? headers[j] : named[j]->name;
                mapping[j].note = what + " 不是" + available_name(key) + "，未导入";
                // A column of rank 0 may stand without a winner, hence the test. The two branches
                // after this one use *winner untested: their column ranks above 0, so some column
                // has won.
                if (winner) mapping[j].note += "（" + key + " 取自“" + headers[*winner] + "”）";
            } else if (key == "pH" && named[j]->rank == 1) {
                mapping[j].note = "盐浸 pH，pH 取自水浸“" + headers[*winner] + "”，此列未导入";
            } else {
                mapping[j].note = "“" + headers[*winner] + "”已作为 " + key + "，此列未导入";
            }
        }
    }
    return mapping;
}

}  // namespace

std::optional<ColumnOverride> read_column_override(std::string_view text) {
    // The last equals sign divides, so the header itself may contain one: "a=b=钾" assigns 钾 to the
    // header "a=b".
    auto eq = text.rfind('=');
    if (eq == std::string_view::npos || eq == 0) return std::nullopt;
    std::string header(trim_blanks(text.substr(0, eq)));
    std::string key(trim_blanks(text.substr(eq + 1)));
    if (key != "-") {
        const auto& keys = mapped_keys();
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) return std::nullopt;
    }
    if (header.empty()) return std::nullopt;
    return ColumnOverride{header, key};
}

void set_column_key(ColumnMapping& mapping, std::size_t column, const std::string& key) {
    // Keeps each field to one column: any other column holding this key loses it and is told which
    // header took it. An empty key takes nothing from the others. `column` must be a valid index.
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
    // find gives npos, the largest value, for a bracket that is absent, so the smaller result is
    // the first bracket of either width. The header is compared unfolded here.
    auto unit = std::min(header.find('('), header.find("（"));
    return unit != std::string_view::npos && trim_blanks(header.substr(0, unit)) == name;
}

}  // namespace

std::vector<std::string> apply_column_overrides(ColumnMapping& mapping,
                                                const std::vector<ColumnOverride>& overrides) {
    std::vector<std::string> unmatched;
    for (const auto& [header, key] : overrides) {
        bool found = false;
        // Goes on after a match, so "-" clears every column of that name. For a field, each match
        // takes it from the one before, and the last such column keeps it.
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
    std::vector<bool> hidden;
    for (const auto& c : mapping) {
        headers.push_back(c.header);
        hidden.push_back(c.hidden);
    }
    // The guess is made again from the same headers and hidden flags, and only differences are
    // returned. If the user moved 钾 from 速效钾 to 缓效钾, that is two corrections: 速效钾 to "-" and 缓效钾
    // to 钾. A choice that equals the guess leaves none.
    const ColumnMapping guess = guess_columns(headers, hidden);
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
        // Places are not soil values, so a missing village column is not reported here.
        if (is_location_key(key)) continue;
        if (std::none_of(mapping.begin(), mapping.end(),
                         [&](const ColumnChoice& c) { return c.key == key; }))
            out.push_back(key);
    }
    return out;
}

namespace {

std::string location_number_text(double d) {
    // A village numbered 3.0 in the sheet reads "3". The bound of 1e15 keeps the conversion to
    // long long in range and exact; infinities and NaN skip it.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
        return number_text(static_cast<long long>(d));
    return number_text(d);
}

}  // namespace

const SoilValueInfo& soil_key_info(std::string_view key) {
    // Static, because the function returns a reference. Any key that soil_value_by_key does not
    // know, other than 硒, gets the entry of 钠, so callers must pass soil keys.
    static const SoilValueInfo selenium{std::nullopt, "硒", "有效硒", "有效硒", "有效硒", "mg/kg"};
    static const SoilValueInfo sodium{std::nullopt, "钠", "交换性钠", "交换性钠", "交换性钠", "cmol/kg"};
    if (const SoilValueInfo* info = soil_value_by_key(key)) return *info;
    return key == "硒" ? selenium : sodium;
}

Json table_value(const std::string& key, const Json& cell, bool zero_is_empty) {
    if (cell.is_null()) return "";
    // Place names bypass the soil reading, and zero_is_empty does not touch them: a group numbered
    // 0 stays "0".
    if (is_location_key(key)) {
        if (cell.is_number()) return location_number_text(cell.get<double>());
        if (cell.is_string()) return std::string(trim_blanks(cell.get_ref<const std::string&>()));
        return "";
    }
    SoilText reading;
    if (cell.is_number())
        reading = classify_soil_number(cell.get<double>(), soil_key_info(key));
    else if (cell.is_string())
        reading = classify_soil_text(cell.get_ref<const std::string&>(), soil_key_info(key));
    // For tables that write 0 where nothing was measured. It looks at the value as read, so a cell
    // with the text "0" read as a number is emptied as well.
    if (zero_is_empty && reading.kind == SoilTextKind::Number && reading.number == 0) return "";
    return reading.stored();
}

// A header typed as a number, such as a year, keeps its plain digits; blank cells and other kinds
// give an empty header.
std::string header_text(const Json& cell) {
    if (cell.is_string()) return cell.get_ref<const std::string&>();
    if (cell.is_number()) return location_number_text(cell.get<double>());
    return "";
}

}  // namespace sendrilo
