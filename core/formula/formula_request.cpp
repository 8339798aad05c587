/*
 * Builds what a formula run reads from a plot's record, the data bank and the user's settings.
 * sort_catalogue turns a catalogue into one list per nutrient, 默认肥料 filters those lists by pH and
 * fills the panel slots, and formula_inputs copies the finished panel beside the soil values. A
 * request therefore has to carry its fertiliser choice before formula_inputs is called. The two
 * edit functions change a choice in place between those steps. Nothing is kept between calls but
 * one constant empty catalogue.
 */
#include "core/formula/formula_request.h"

#include <algorithm>
#include <cmath>

#include "core/model/fertilizer_content.h"
#include "core/model/number_text.h"
#include "core/model/nutrient_text.h"
#include "core/model/soil_values.h"

namespace sendrilo {

namespace {

bool listed(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Erases the first match only, which is enough for lists built from the unique keys of a
// catalogue; a name not in the list is no error.
void remove_from(std::vector<std::string>& list, const std::string& name) {
    auto it = std::find(list.begin(), list.end(), name);
    if (it != list.end()) list.erase(it);
}

}  // namespace

const Json& catalogue_or_empty(const BankContent& bank, const std::string& content_type) {
    // Static, so that the reference returned for a missing catalogue stays valid after the call.
    static const Json empty = Json::object();
    const Json* c = bank.catalogue(content_type);
    return c ? *c : empty;
}

std::string list_catalogue_type(const std::string& content_type) {
    return text_contains(content_type, "百分比(%)") ? "百分比(%)" : content_type;
}

// An unknown content type, a name not in the catalogue, an entry that is no object and an entry
// without "养分" all give "", so a caller can't tell these cases apart.
std::string catalogue_content_text(const BankContent& bank, const std::string& name,
                                   const std::string& content_type) {
    const Json* catalogue = bank.catalogue(content_type);
    if (!catalogue) return "";
    auto it = catalogue->find(name);
    if (it == catalogue->end() || !it->is_object()) return "";
    auto nutrients = it->find("养分");
    return nutrients == it->end() ? "" : nutrient_map_text(*nutrients);
}

// Each nutrient list keeps the catalogue's iteration order, which decides the default: 默认肥料 takes
// the front of what is left. A fertiliser with several nutrients stands in several lists. Without
// a catalogue only the fixed acid and alkaline names come back.
FertilizerLists sort_catalogue(const Json* catalogue) {
    FertilizerLists l;
    // These names count as acid or alkaline whatever their catalogue entry says. They need not be
    // in the catalogue, since the two lists serve to remove names from the nutrient lists.
    l.酸性 = {"硫酸铵", "氯化铵", "过磷酸钙", "重过磷酸钙", "氯化钾", "硫酸钾"};
    l.碱性 = {"碳酸氢铵", "钙镁磷肥", "生石灰", "熟石灰", "碳酸石灰",
              "钢渣磷肥", "脱氟磷肥", "磷矿粉", "硝酸钙"};
    if (!catalogue || !catalogue->is_object()) return l;
    for (auto it = catalogue->begin(); it != catalogue->end(); ++it) {
        const std::string& name = it.key();
        const Json& entry = it.value();
        if (!entry.is_object()) continue;
        auto acidity = entry.find("酸碱性");
        const std::string a = acidity != entry.end() && acidity->is_string()
                                  ? acidity->get<std::string>()
                                  : std::string();
        // The fixed names may occur in the catalogue too; the check keeps them from being entered
        // twice.
        if (text_contains(a, "碱性") && !listed(l.碱性, name)) l.碱性.push_back(name);
        if (text_contains(a, "酸性") && !listed(l.酸性, name)) l.酸性.push_back(name);

        auto nutrients = entry.find("养分");
        const std::string keys = nutrients == entry.end() ? "" : joined_keys(*nutrients);
        // Nutrients are looked for as substrings of the joined keys, so "N" is also found in "Ni"
        // and "S" in "Si". The extra conditions below keep an entry that holds only nickel out of
        // the nitrogen list, and one that holds only silicon out of the sulphur list.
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

// The whole crop name must match: "大豆" is found, a longer name containing it is not.
bool chloride_sensitive(const std::string& crop) {
    static const char* const crops[] = {"烟草", "马铃薯", "西瓜", "葡萄", "柑橘", "甜菜",
                                        "苹果", "茶叶",   "辣椒", "莴笋", "白菜", "草莓",
                                        "苋菜", "大麦",   "小麦", "玉米", "大豆", "豌豆",
                                        "蚕豆", "油菜",   "花生", "萝卜", "番茄", "黄瓜"};
    for (const char* c : crops)
        if (crop == c) return true;
    return false;
}

// The name is tested first, so 氯化钾 counts even when `nutrients` is null or has no Cl key.
bool carries_chloride(const std::string& name, const Json* nutrients) {
    if (text_contains(name, "氯")) return true;
    return nutrients && nutrients->is_object() && nutrients->contains("Cl");
}

bool carries_chloride(const BankContent& bank, const std::string& content_type,
                      const std::string& name) {
    const Json* catalogue = bank.catalogue(content_type);
    // Stays null when the catalogue or the entry is missing; the name alone then decides.
    const Json* nutrients = nullptr;
    if (catalogue && catalogue->is_object()) {
        auto it = catalogue->find(name);
        if (it != catalogue->end() && it->is_object()) {
            auto n = it->find("养分");
            if (n != it->end()) nutrients = &*n;
        }
    }
    return carries_chloride(name, nutrients);
}

// Leans towards avoiding: for a sensitive crop, a missing threshold table, a critical value that
// is no number and a plot without a chloride result all give true. Only a measured value below the
// critical one gives false.
bool avoids_chloride(const BankContent& bank, const std::string& crop, const SoilRecord& record) {
    if (!chloride_sensitive(crop)) return false;
    const SoilValueInfo& cl = soil_value_info(Nutrient::Cl);
    const Json* thresholds = bank.thresholds(crop);
    if (!thresholds) return true;
    auto critical = thresholds->find(cl.critical_key);
    if (critical == thresholds->end() || !critical->is_number()) return true;
    const SoilValue& value = record.value(cl);
    return !(value.has_result() && value.below(critical->get<double>(), false));
}

ChoiceSoil choice_soil(const BankContent& bank, const std::string& crop, const SoilRecord& record) {
    return {choice_pH(record), avoids_chloride(bank, crop, record)};
}

FertilizerChoice 默认肥料(const BankContent& bank, const std::string& crop,
                          const std::string& content_type, ChoiceSoil soil,
                          const FertilizerChoice* keep) {
    const double pH = soil.pH;
    // The lists come from the catalogue list_catalogue_type names, while the content texts below
    // are looked up under the content type itself. A fertiliser missing there is still offered,
    // with an empty text.
    FertilizerLists l = sort_catalogue(bank.catalogue(list_catalogue_type(content_type)));
    // Acid soil loses the acid fertilisers, and soil from pH 7 up to 14 the alkaline ones, so
    // exactly 7 takes the second branch. At 14 or above the lists stay unfiltered. A plot without
    // a reading arrives as 6.0 and is treated as acid.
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

    // The nitrogen, phosphorus, potassium and calcium defaults follow the soil's pH.
    auto follows_pH = [](const PanelSlot& s) {
        return s.nutrient == Nutrient::N || s.nutrient == Nutrient::P ||
               s.nutrient == Nutrient::K || s.nutrient == Nutrient::Ca;
    };
    FertilizerChoice c;
    const auto& panel = fertilizer_panel();
    for (std::size_t i = 0; i < panel.size(); ++i) {
        const PanelSlot& s = panel[i];
        // Slots without a list of their own are passed over and stay empty here; the 特种肥料 slot is
        // filled by name after the loop.
        if (!s.list) continue;
        PanelEntry& e = c.panel[i];
        e.choices = l.*s.list;
        // The kept name and its content text are copied together. A slot that follows the pH is
        // chosen anew even if its old fertiliser is still listed, because the soil may have
        // changed.
        if (keep && !follows_pH(s) && listed(e.choices, keep->panel[i].肥料)) {
            e.肥料 = keep->panel[i].肥料;
            e.养分 = keep->panel[i].养分;
        } else if (!e.choices.empty()) {
            // A list holding only chloride-bearing fertilisers still gives its first: the
            // document then warns, where an empty slot would stop the formula.
            e.肥料 = e.choices.front();
            if (soil.避免含氯)
                for (const auto& name : e.choices)
                    if (!carries_chloride(bank, content_type, name)) {
                        e.肥料 = name;
                        break;
                    }
            e.养分 = catalogue_content_text(bank, e.肥料, content_type);
        }
    }
    const std::string extra = is_legume(crop) ? "根瘤菌" : "硅肥";
    // The chosen names and the slot's text say the same thing twice and must change together, as
    // toggle_special_fertilizer also does.
    c.特种肥料 = {extra};
    c.特种肥料槽() = {extra, catalogue_content_text(bank, extra, content_type),
                      special_fertilizer_choices()};
    return c;
}

// `slot` is a position in fertilizer_panel() and is not range-checked. The choice list stays as it
// was, and the name need not be in it.
void pick_fertilizer(FertilizerChoice& choice, std::size_t slot, const std::string& name,
                     const std::string& content_text) {
    choice.panel[slot].肥料 = name;
    choice.panel[slot].养分 = content_text;
}

// With 根瘤菌 chosen, toggling 硅肥 gives "根瘤菌,硅肥" and the content text of 硅肥; toggling 硅肥 again brings
// back "根瘤菌" and its text. Removing the last name empties both texts.
void toggle_special_fertilizer(FertilizerChoice& choice, const std::string& name,
                               const BankContent& bank, const std::string& content_type) {
    auto& list = choice.特种肥料;
    auto it = std::find(list.begin(), list.end(), name);
    if (it == list.end())
        list.push_back(name);
    else
        list.erase(it);
    std::string joined;
    for (std::size_t i = 0; i < list.size(); ++i) joined += (i ? "," : "") + list[i];
    choice.特种肥料槽().肥料 = joined;
    choice.特种肥料槽().养分 =
        list.empty() ? std::string() : catalogue_content_text(bank, list.back(), content_type);
}

FormulaInputs formula_inputs(const SoilRecord& record, const FormulaRequest& request,
                             const BankContent& bank) {
    FormulaInputs in;
    in.kind = request.kind;
    in.作物 = request.作物;
    in.肥料形态 = request.肥料形态;
    in.养分含量 = request.养分含量;
    in.目标产量 = request.目标产量;
    in.行穴距 = request.行穴距;
    // The nutrient values start at 0 and are filled only for the fields listed for this crop, so a
    // stored value outside them never reaches the plan.
    in.soil.地点 = record.joined_location();
    // A value the crop's window does not show counts for nothing.
    for (const auto& v : crop_soil_values(request.作物))
        if (v.nutrient) in.soil.养分[*v.nutrient] = record.养分[*v.nutrient].amount();
    const auto pH = record.pH.reading();
    // Without a reading soil.pH keeps its 6.0, and this flag is what tells that apart from a
    // measured 6.0. A reading's sign is dropped: -6.5 counts as 6.5.
    in.pH_read = pH.has_value();
    if (pH) in.soil.pH = std::fabs(*pH);
    in.有机质 = record.有机质.reading();
    if (const Json* entry = bank.crop(request.作物)) in.作物数据 = *entry;
    // Only the panel goes over. The separate list of 特种肥料 names stays behind, so the plan knows
    // them by the joined text in their slot.
    in.panel = request.choice.panel;
    in.人工选择 = request.人工选择;
    in.避免含氯 = avoids_chloride(bank, request.作物, record);
    // Has to come after the crop and the panel are set, since soil_values_read decides from them
    // whether cobalt or silicon is read.
    for (Nutrient n : soil_values_read(in))
        if (!record.养分[n].has_result()) in.缺少化验值.push_back(soil_value_info(n).field);
    return in;
}

FormulaRequest fresh_request(const std::string& crop, FormulaKind kind) {
    FormulaRequest r;
    r.kind = kind;
    r.作物 = crop;
    // A crop without yield choices gets 0, which is a value; a choice text that does not read
    // leaves the yield unset. The index is not checked, so a list that isn't empty must reach
    // kFirstTargetYield.
    const std::vector<std::string> yields = target_yield_choices(crop);
    r.目标产量 = yields.empty() ? 0.0 : read_number(yields[kFirstTargetYield]);
    return r;
}

}  // namespace sendrilo
