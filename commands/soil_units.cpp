/*
 * Spellings of a unit are reduced to a small set of canonical names, and a column's factor is
 * worked out from those names. Text goes through unit_form and then the unit_spellings table;
 * unit_named does this for one text, and header_unit uses both to find the unit part of a header
 * cell. unit_conversion compares the result with key_unit(key) and tries mass, charge, mass to
 * charge, charge to mass, then area. The small tables return 0 for a unit outside their family,
 * which is how a case is ruled out.
 */
#include "commands/soil_units.h"

#include <cmath>
#include <map>
#include <vector>

#include "commands/soil_columns.h"
#include "core/model/number_text.h"

namespace sendrilo {

namespace {

// The unit text in one form: ASCII, lower case, no blanks, "·" and "." out, "⁻¹" as "-1".
std::string unit_form(std::string_view text) {
    std::string word = header_word(text);
    std::string out;
    for (std::size_t i = 0; i < word.size();) {
        // Compared as UTF-8 bytes: "·" takes two bytes and the other two dots three, so the skip
        // depends on the lead byte. Dropping the dot turns "mg·kg⁻¹" into "mgkg-1", a key of the
        // table.
        if (word.substr(i, 2) == "\xC2\xB7" || word.substr(i, 3) == "\xE2\x8B\x85" ||
            word.substr(i, 3) == "\xE2\x80\xA2") {  // · ⋅ •
            i += word[i] == '\xC2' ? 2 : 3;
            continue;
        }
        if (word.substr(i, 3) == "\xE2\x81\xBB") {  // ⁻
            out += '-';
            i += 3;
            continue;
        }
        if (word.substr(i, 2) == "\xC2\xB9") {  // ¹
            out += '1';
            i += 2;
            continue;
        }
        if (word.substr(i, 2) == "\xCE\xBC" || word.substr(i, 2) == "\xC2\xB5") {  // μ µ
            out += 'u';
            i += 2;
            continue;
        }
        char c = word[i++];
        if (c == '.' || c == '*') continue;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        out += c;
    }
    return out;
}

// Keys must be written as unit_form leaves text (lower case, no dots), or they never match. The
// value "" means dimensionless, which is a known unit. header_unit also tries these keys as header
// endings, so a short new key can match the end of a plain name.
const std::map<std::string, std::string>& unit_spellings() {
    static const std::map<std::string, std::string> spellings{
        {"mg/kg", "mg/kg"},          {"mgkg-1", "mg/kg"},        {"ppm", "mg/kg"},
        {"ug/g", "mg/kg"},           {"mg/kg土", "mg/kg"},       {"毫克/千克", "mg/kg"},
        {"g/kg", "g/kg"},            {"gkg-1", "g/kg"},          {"克/千克", "g/kg"},
        {"%", "%"},                  {"‰", "‰"},
        {"cmol/kg", "cmol/kg"},      {"cmolkg-1", "cmol/kg"},    {"cmol(+)/kg", "cmol/kg"},
        {"cmol(+)kg-1", "cmol/kg"},  {"cmol(1/2ca2+)/kg", "cmol/kg"},
        {"cmol(1/2mg2+)/kg", "cmol/kg"}, {"cmol(1/2ca2+)kg-1", "cmol/kg"},
        {"cmol(1/2mg2+)kg-1", "cmol/kg"}, {"me/100g", "cmol/kg"}, {"meq/100g", "cmol/kg"},
        {"mmol/kg", "mmol/kg"},      {"mmolkg-1", "mmol/kg"},    {"mmol(+)/kg", "mmol/kg"},
        {"mmol(1/2ca2+)/kg", "mmol/kg"}, {"mmol(1/2mg2+)/kg", "mmol/kg"},
        {"无量纲", ""},              {"无单位", ""},             {"-", ""},
        {"亩", "亩"},                {"公顷", "公顷"},           {"hm2", "公顷"},
        {"ha", "公顷"},              {"m2", "m2"},               {"平方米", "m2"},
    };
    return spellings;
}

// A bracket's content that looks like a unit though it is none we know.
bool unit_like(const std::string& form) {
    return form.find('/') != std::string::npos || form.find("kg") != std::string::npos ||
           form.find('%') != std::string::npos || form.find("mol") != std::string::npos;
}

// mg/kg in each mass unit; cmol(+)/kg in each charge unit.
double mass_in_mg_per_kg(const std::string& u) {
    if (u == "mg/kg") return 1;
    if (u == "g/kg") return 1000;
    // 1% is 10 g/kg, hence 10000 mg/kg.
    if (u == "%") return 10000;
    if (u == "‰") return 1000;
    return 0;
}
double charge_in_cmol_per_kg(const std::string& u) {
    if (u == "cmol/kg") return 1;
    if (u == "mmol/kg") return 0.1;
    return 0;
}
// mg/kg of the element that make 1 cmol(+)/kg.
double mg_per_cmol(std::string_view key) {
    // Molar mass divided by charge, times 10: calcium gives 40.08 / 2 × 10 = 200.4.
    if (key == "钙") return 200.4;
    if (key == "镁") return 121.5;
    if (key == "钠") return 230.0;
    if (key == "钾") return 391.0;
    return 0;
}
double area_in_mu(const std::string& u) {
    if (u == "亩") return 1;
    if (u == "公顷") return 15;
    if (u == "m2") return 15.0 / 10000;
    return 0;
}

std::string plain(double d) {
    // The bound keeps the cast within long long.
    if (d == std::floor(d) && std::fabs(d) < 1e15) return number_text(static_cast<long long>(d));
    return number_text(d);
}

}  // namespace

std::optional<std::string> unit_named(std::string_view text) {
    std::string form = unit_form(text);
    // "(mg/kg)" in a units row.
    if (form.size() >= 2 && form.front() == '(' && form.back() == ')')
        form = form.substr(1, form.size() - 2);
    // Empty text is no unit, unlike "无量纲", which returns a present but empty string.
    if (form.empty()) return std::nullopt;
    auto it = unit_spellings().find(form);
    if (it == unit_spellings().end()) return std::nullopt;
    return it->second;
}

std::string header_unit(std::string_view header) {
    const std::string word = header_word(header);
    // The last bracket that holds a unit.
    std::string found;
    for (std::size_t open = word.find_first_of("(["); open != std::string::npos;
         open = word.find_first_of("([", open + 1)) {
        int depth = 0;
        std::size_t close = open;
        for (; close < word.size(); ++close) {
            if (word[close] == '(' || word[close] == '[') ++depth;
            // Depth pairs nested brackets, so "(cmol(+)/kg)" yields "cmol(+)/kg" and not "+".
            if (word[close] == ')' || word[close] == ']') {
                if (--depth == 0) break;
            }
        }
        if (close >= word.size()) break;
        const std::string inside = word.substr(open + 1, close - open - 1);
        // "(H2O)" passes neither test and is ignored. "(mg/L)" is kept, so that unit_conversion
        // can reject it by name.
        if (unit_named(inside) || unit_like(unit_form(inside))) found = inside;
        open = close;
    }
    if (!found.empty()) return found;
    // A unit written after the name: "有效磷mg/kg", "有机质%".
    std::string best;
    for (const auto& [spelling, unit] : unit_spellings()) {
        // "-" and "ha" count only inside brackets; as bare endings they could belong to the name.
        if (spelling.size() < 1 || spelling == "-" || spelling == "ha") continue;
        const std::string form = unit_form(word);
        // The longest ending wins: "有效磷mg/kg" also ends with "g/kg", which would make the values
        // 1000 times too large.
        if (form.size() > spelling.size() && form.ends_with(spelling) && spelling.size() > best.size())
            best = spelling;
    }
    return best;
}

UnitConversion unit_conversion(std::string_view key, std::string_view written) {
    UnitConversion out;
    const std::string bank(key_unit(key));
    // A blank unit keeps the defaults: convertible, factor 1.
    if (trim_blanks(written).empty()) return out;
    const auto unit = unit_named(written);
    const std::string shown = bank.empty() ? "无量纲" : bank;
    if (!unit) {
        out.convertible = false;
        out.why = "单位“" + std::string(written) + "”不认识，无法换算为 " + shown;
        return out;
    }
    // Set before the early return, so a column already held in % is flagged too.
    out.percent = *unit == "%";
    if (*unit == bank) return out;
    double factor = 0;
    if (double from = mass_in_mg_per_kg(*unit), to = mass_in_mg_per_kg(bank); from && to) {
        factor = from / to;
    } else if (double f = charge_in_cmol_per_kg(*unit), t = charge_in_cmol_per_kg(bank); f && t) {
        factor = f / t;
    } else if (double m = mass_in_mg_per_kg(*unit), c = charge_in_cmol_per_kg(bank), eq = mg_per_cmol(key);
               m && c && eq) {
        // For calcium in g/kg and a record in cmol/kg: 1000 / 200.4 / 1, about 4.99.
        factor = m / eq / c;
    } else if (double ch = charge_in_cmol_per_kg(*unit), ms = mass_in_mg_per_kg(bank), e2 = mg_per_cmol(key);
               ch && ms && e2) {
        factor = ch * e2 / ms;
    } else if (double a = area_in_mu(*unit), b = area_in_mu(bank); a && b) {
        factor = a / b;
    }
    // Still 0 when no case applied, such as a charge unit against a mass unit for a key
    // mg_per_cmol doesn't list.
    if (factor == 0) {
        out.convertible = false;
        out.why = "单位“" + std::string(written) + "”无法换算为 " + shown;
        return out;
    }
    out.factor = factor;
    // Differently named units can be equal, as ‰ and g/kg are, and need no note.
    if (factor == 1) return out;
    // Factors below 1 are shown as a divisor, so 1 / 200.4 reads "÷200.4". Rounding affects only
    // this text; out.factor keeps full precision.
    out.text = (factor >= 1 ? "×" + plain(factor) : "÷" + plain(round_to(1 / factor, 6))) +
               " 换算为 " + shown;
    return out;
}

}  // namespace sendrilo
