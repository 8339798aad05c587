/*
 * Turns soil records into fertilisation advice for each household, as cards, refusals, printed
 * lines and a short message. household_cards asks card_subjects which record's test each position
 * uses, has test_part compute the advice from that test, and passes each card or refusal to the
 * caller's callback, which can stop the run. Advice from a test borrowed by untested households is
 * kept and shared, while names, area and place come from the household's own record. card_lines,
 * card_text and card_sms come afterwards and need just a finished card and the office details, not
 * the data bank.
 */
#include "core/formula/household_cards.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "core/formula/blends.h"
#include "core/formula/fertilizer_cost.h"
#include "core/model/fertilizer_form.h"
#include "core/model/number_text.h"
#include "core/model/nutrient_text.h"
#include "core/model/soil_values.h"
#include "core/model/utf8.h"

namespace sendrilo {

bool has_soil_test(const SoilRecord& record) {
    for (const auto& info : soil_value_table())
        if (record.value(info).has_result()) return true;
    return false;
}

std::vector<std::size_t> tested_positions(const RecordTable& records,
                                          const std::vector<std::size_t>& positions) {
    const SoilRecordReader read(records);
    std::vector<std::size_t> out;
    out.reserve(positions.size());
    // A position past the end of the table is kept rather than dropped. The size check comes first
    // so that the reader is not asked for a record the table does not have.
    for (std::size_t p : positions)
        if (p >= records.size() || has_soil_test(read(p))) out.push_back(p);
    return out;
}

namespace {

// Zero-based indexes into 地点: 乡 is at 3, just above 村, and the plot name comes last.
constexpr std::size_t kVillageLevel = 4, kHamletLevel = 5, kPlotLevel = 6;

// Accepts both a JSON number and a number written as text, since a table cell may hold either. A
// column the table lacks, an absent value, unreadable text or another JSON type gives none.
std::optional<double> number_at(const RecordTable& records, std::size_t i,
                                std::optional<std::uint32_t> key) {
    if (!key) return std::nullopt;
    auto v = records.value(i, *key);
    if (!v) return std::nullopt;
    if (v->is_number()) return v->get<double>();
    if (v->is_string()) return read_table_number(v->get<std::string>());
    return std::nullopt;
}

// A missing column, a missing value and null all become "", and blanks are trimmed, so callers
// need a single test for empty.
std::string text_at(const RecordTable& records, std::size_t i, std::optional<std::uint32_t> key) {
    if (!key) return {};
    auto v = records.value(i, *key);
    if (!v || v->is_null()) return {};
    return std::string(trim_blanks(value_text(*v, kJsonText)));
}

// One coordinate alone does not locate a plot; located() must hold before distance2 reads either
// of them.
struct Place {
    std::optional<double> lon, lat;
    bool located() const { return lon && lat; }
};

Place place_of(const RecordTable& records, std::size_t i, std::optional<std::uint32_t> lon,
               std::optional<std::uint32_t> lat) {
    return {number_at(records, i, lon), number_at(records, i, lat)};
}

// Squared distance on a local flat map: enough to tell the plots of one village apart.
double distance2(const Place& a, const Place& b) {
    // A degree of longitude shrinks with the cosine of the latitude: at 60° it counts half as much
    // as a degree of latitude. The scale comes from `a`, so passing the household as `a` measures
    // all its candidates alike. The result is in squared degrees and serves for comparison only.
    const double k = std::cos(*a.lat * 3.141592653589793 / 180.0);
    const double dx = (*a.lon - *b.lon) * k, dy = *a.lat - *b.lat;
    return dx * dx + dy * dy;
}

}  // namespace

namespace {

using Levels = std::array<std::string, kHamletLevel + 1>;  // 省 … 屯

// A household list from a village committee names 乡 and 村 but seldom 省, 市, 县, and lab tables
// often leave them out too: a level counts where both name it, and 村 must be named by both.
bool same_village(const Levels& a, const Levels& b) {
    // Two empty 村 names do not match, otherwise records without a village would all be taken for
    // neighbours.
    if (a[kVillageLevel].empty() || a[kVillageLevel] != b[kVillageLevel]) return false;
    for (std::size_t l = 0; l < kVillageLevel; ++l)
        if (!a[l].empty() && !b[l].empty() && a[l] != b[l]) return false;
    return true;
}

// The sampled plots a household's village may mean, and whether they lie in more than one place.
struct VillageSamples {
    std::vector<std::size_t> tests;
    std::string ambiguous;  // "大店镇东山村、坪上镇东山村" when they do
};

// Matching is not transitive: a household that gives only 东山村 matches a sample in 大店镇 and one in
// 坪上镇, though these two do not match each other. So the samples are first matched with the
// household and then compared among themselves. `levels` must hold an entry for each position in
// `named`.
VillageSamples village_samples(const Levels& home, const std::vector<std::size_t>& named,
                               const std::unordered_map<std::size_t, Levels>& levels) {
    VillageSamples out;
    for (std::size_t t : named)
        if (same_village(home, levels.at(t))) out.tests.push_back(t);
    // Two samples that name one level differently are two villages of the same name.
    for (std::size_t l = 0; l < kVillageLevel; ++l) {
        // The first name found at this level; an empty level neither sets it nor conflicts with
        // it. Levels are walked from the widest down, so the first conflict found is at the widest
        // level that differs.
        const std::string* seen = nullptr;
        for (std::size_t t : out.tests) {
            const std::string& v = levels.at(t)[l];
            if (v.empty()) continue;
            if (!seen) seen = &v;
            else if (*seen != v) {
                // The places are named from the differing level down to 村, leaving out the wider
                // levels: a conflict at 乡 gives 大店镇东山村, without the county.
                std::vector<std::string> places;
                for (std::size_t u : out.tests) {
                    std::string name;
                    for (std::size_t k = l; k <= kVillageLevel; ++k) name += levels.at(u)[k];
                    if (std::find(places.begin(), places.end(), name) == places.end())
                        places.push_back(name);
                }
                // At most three places are listed, and 等 stands for the rest, to keep the refusal
                // short.
                for (std::size_t i = 0; i < places.size() && i < 3; ++i)
                    out.ambiguous += (i ? "、" : "") + places[i];
                if (places.size() > 3) out.ambiguous += "等";
                // No sample is chosen between villages of the same name. With the list empty and
                // `ambiguous` set, the household gets no test and the refusal can say why.
                out.tests.clear();
                return out;
            }
        }
    }
    return out;
}

}  // namespace

// Works in three passes: gather the untested households, scan the table for samples in villages of
// those names, then settle each position. The result has one entry per position in the same order,
// repeats included, and household_cards relies on that order.
std::vector<CardSubject> card_subjects(const RecordTable& records,
                                       const std::vector<std::size_t>& positions) {
    const SoilRecordReader read(records);
    auto levels_of = [](const SoilRecord& r) {
        Levels l;
        for (std::size_t i = 0; i <= kHamletLevel; ++i) l[i] = r.地点[i];
        return l;
    };
    // The households without a test, and the names of their villages: only samples of such a
    // name are kept, so a county of a million plots keeps a few locations, not all.
    std::unordered_map<std::size_t, Levels> homes;
    std::unordered_set<std::string> wanted;
    for (std::size_t p : positions) {
        // Repeated untested positions are stored once. After this loop, a position within the
        // table that is absent from `homes` has its own test, which the last loop depends on.
        if (p >= records.size() || homes.count(p)) continue;
        const SoilRecord r = read(p);
        if (has_soil_test(r)) continue;
        homes.emplace(p, levels_of(r));
        // An empty 村 is never added, so samples without a village name are not collected either.
        if (!r.地点[kVillageLevel].empty()) wanted.insert(r.地点[kVillageLevel]);
    }
    std::unordered_map<std::size_t, Levels> sample_levels;
    std::unordered_map<std::string, std::vector<std::size_t>> samples;  // by the 村's name
    // The whole table is scanned, not just the positions asked for, so a card may refer to a plot
    // outside the selection. The scan is skipped when no untested household names a 村.
    if (!wanted.empty())
        for (std::size_t i = 0; i < records.size(); ++i) {
            const SoilRecord r = read(i);
            if (!wanted.count(r.地点[kVillageLevel]) || !has_soil_test(r)) continue;
            // Positions are added in ascending order, which makes the front of each list the first
            // in the data bank. Both maps are filled together because village_samples looks up the
            // levels of each listed sample.
            samples[r.地点[kVillageLevel]].push_back(i);
            sample_levels.emplace(i, levels_of(r));
        }
    const auto lon = records.key_id(kLongitudeKey), lat = records.key_id(kLatitudeKey);

    // Chooses the nearest located sample when the household has both coordinates, and falls back
    // to the first of the list when it has none or no sample is located.
    auto pick = [&](std::size_t household, const std::vector<std::size_t>& from)
        -> std::optional<std::size_t> {
        if (from.empty()) return std::nullopt;
        const Place home = place_of(records, household, lon, lat);
        if (home.located()) {
            std::optional<std::size_t> best;
            double best_d = std::numeric_limits<double>::infinity();
            for (std::size_t s : from) {
                const Place p = place_of(records, s, lon, lat);
                if (!p.located()) continue;
                const double d = distance2(home, p);
                // The strict comparison leaves a tie with the earlier record.
                if (d < best_d) best_d = d, best = s;
            }
            if (best) return best;
        }
        return from.front();
    };

    // Households of one village share its samples: worked out once per village as written.
    std::unordered_map<std::string, VillageSamples> villages;
    static const std::vector<std::size_t> none;
    std::vector<CardSubject> out;
    out.reserve(positions.size());
    for (std::size_t p : positions) {
        CardSubject s;
        s.household = p;
        // A position outside the table still gets an entry, with no test, so that the output stays
        // in step with the input.
        if (p >= records.size()) {
            out.push_back(s);
            continue;
        }
        auto home_at = homes.find(p);
        if (home_at == homes.end()) {
            s.test = p;
            s.own = s.same_hamlet = true;
            out.push_back(s);
            continue;
        }
        const Levels& home = home_at->second;
        std::string key;
        // The separator keeps different splits apart: "ab" + "c" and "a" + "bc" would otherwise
        // share a key. 屯 is left out because the samples are narrowed to it afterwards, for each
        // household.
        for (std::size_t l = 0; l <= kVillageLevel; ++l) key += home[l] + '\x1f';
        auto found = villages.find(key);
        if (found == villages.end()) {
            auto named = samples.find(home[kVillageLevel]);
            found = villages
                        .emplace(key, village_samples(home, named == samples.end() ? none : named->second,
                                                      sample_levels))
                        .first;
        }
        const VillageSamples& village = found->second;
        s.ambiguous = village.ambiguous;
        // An empty 屯 matches nothing, so such a household chooses from the whole village, as does
        // one whose 屯 has no sample.
        std::vector<std::size_t> same;
        if (!home[kHamletLevel].empty())
            for (std::size_t t : village.tests)
                if (sample_levels.at(t)[kHamletLevel] == home[kHamletLevel]) same.push_back(t);
        s.same_hamlet = !same.empty();
        s.test = pick(p, s.same_hamlet ? same : village.tests);
        out.push_back(s);
    }
    return out;
}

std::string farmer_number(double value) {
    // Rounding comes before the whole-number test, so 10.04 becomes 10.0 and prints as "10", while
    // 4.46 prints as "4.5".
    const double r = round_to(value, 1);
    if (r == std::floor(r)) return number_text(static_cast<long long>(r));
    return number_text(r);
}

namespace {

bool is_trace(const std::optional<Nutrient>& n) {
    if (!n) return false;
    switch (*n) {
        case Nutrient::B:
        case Nutrient::Mo:
        case Nutrient::Fe:
        case Nutrient::Zn:
        case Nutrient::Cu:
        case Nutrient::Mn:
        case Nutrient::Co:
            return true;
        default:
            return false;
    }
}

// To 0.5 from 5 on, to 0.1 below; a positive amount never shows as 0.
double farmer_round(double v) {
    // For example, 12.3 doubles to 24.6, rounds to 25 and gives 12.5; 3.14 gives 3.1; 0.04 rounds
    // to 0 and is raised to 0.1.
    double r = v >= 5 ? std::round(v * 2) / 2 : std::round(v * 10) / 10;
    return v > 0 && r == 0 ? 0.1 : r;
}

}  // namespace

// Converts a plan row from per hectare to per mu, then picks the unit by nutrient and by solid or
// liquid. The amount is already rounded here, so whatever prints it works from the farmer's figure
// and not the precise one.
CardFertilizer farmer_amount(const PlanRow& row) {
    CardFertilizer f;
    f.类型 = row.肥料类型;
    // Organic manure takes a fixed name in place of the row's fertiliser name.
    f.名称 = row.肥料类型 == "有机肥" ? "腐熟农家肥" : row.肥料;
    const bool litres = row.unit == AmountUnit::L;
    double per_mu = row.每公顷用量 / kMuPerHectare;
    if (is_trace(row.nutrient)) {
        // Trace amounts would vanish in kilograms: 0.0124 kg becomes 12.4 g and shows as 12, and
        // 0.00456 kg shows as 4.6 g. The floor of 0.1 keeps a tiny dose from showing as 0.
        const double g = per_mu * 1000;
        f.用量 = g >= 10 ? std::round(g) : std::max(0.1, std::round(g * 10) / 10);
        f.单位 = litres ? "毫升" : "克";
    } else {
        f.用量 = farmer_round(per_mu);
        f.单位 = litres ? "升" : "公斤";
    }
    return f;
}

std::size_t char_count(const std::string& text) {
    // `i` counts bytes and is moved on by next_code_point, while `n` counts characters: 村 takes
    // three bytes but adds one.
    std::size_t n = 0, i = 0;
    while (i < text.size()) {
        next_code_point(text, i);
        ++n;
    }
    return n;
}

namespace {

// What a card takes from its test: the same for every household that refers to it.
struct TestPart {
    // Must be read first: when it is set, the fields below may be empty or partly filled, since
    // test_part can stop after setting some of them.
    std::string reason;  // why no card; "" when there is one
    std::string 作物;
    double 目标产量 = 0;
    std::vector<CardSoilValue> 养分;
    std::optional<CardBlend> 方案一;
    std::vector<CardFertilizer> 方案二;
    std::optional<double> 成本每亩;
    bool 部分计价 = false;
};

std::vector<CardSoilValue> soil_values_of(const BankContent& bank, const SoilRecord& test,
                                          const std::string& crop) {
    // Without critical values for the crop nothing is marked low, so the card shows only the main
    // values.
    const Json* thresholds = bank.thresholds(crop);
    std::vector<CardSoilValue> always, short_ones;
    for (const auto& info : crop_soil_values(crop)) {
        const SoilValue& v = test.value(info);
        CardSoilValue c{info.field, v.shown(info.zero_is_empty), info.unit, false};
        // Only the label on the card changes; the critical value is looked up by its own key, so
        // renaming does not disturb the comparison.
        if (info.field == std::string("有效氮")) c.名称 = "碱解氮";
        if (info.field == std::string("有效钾")) c.名称 = "速效钾";
        // Organic matter and pH are shown as they are and never compared, as in the window.
        const bool compared = info.nutrient.has_value();
        if (compared && thresholds && thresholds->is_object() && v.reading()) {
            // The reading is compared without its sign, and a reading equal to the critical value
            // is not low. A critical value that is absent or not a number leaves the mark off.
            auto it = thresholds->find(info.critical_key);
            if (it != thresholds->end() && it->is_number())
                c.偏低 = std::fabs(*v.reading()) < it->get<double>();
        }
        // Values without a nutrient, and nitrogen, phosphorus and potassium, are shown whatever
        // their level; the others appear only when low.
        const bool main = !info.nutrient || *info.nutrient == Nutrient::N ||
                          *info.nutrient == Nutrient::P || *info.nutrient == Nutrient::K;
        // Chloride is a warning for a chloride-shy crop, not something to apply.
        if (info.nutrient == Nutrient::Cl) continue;
        if (main)
            always.push_back(c);
        else if (c.偏低)
            short_ones.push_back(c);
    }
    // Organic matter and pH first, as a farmer hears them named.
    std::vector<CardSoilValue> out;
    // Separate passes, rather than a sort, keep the crop table's order within each group.
    for (auto& c : always)
        if (c.名称 == "有机质" || c.名称 == "pH") out.push_back(c);
    for (auto& c : always)
        if (c.名称 != "有机质" && c.名称 != "pH") out.push_back(c);
    for (auto& c : short_ones) out.push_back(c);
    return out;
}

// Computes all that depends on the test alone, so that several households can share it. Each
// failure ends as a `reason`, which the caller turns into a refusal.
TestPart test_part(const BankContent& bank, const SoilRecord& test, const CardRequest& request) {
    TestPart part;
    try {
        SoilRecord record = test;
        const FormulaRequest formula = request.request_for(record);
        const FormulaInputs inputs = formula_inputs(record, formula, bank);
        part.作物 = inputs.作物;
        if (!inputs.目标产量) {
            part.reason = "目标产量无法读取";
            return part;
        }
        part.目标产量 = *inputs.目标产量;
        std::optional<PlanStart> start;
        const FormulaPlan plan = 计算施肥配方(
            inputs, catalogue_or_empty(bank, content_type_of(formula.肥料形态)), start);
        if (plan.stop) {
            part.reason = plan.stop->text;
            return part;
        }
        // Checked after the plan's own stop, so that reason takes precedence. When the request
        // counts missing values as 0, the card is made in spite of them.
        if (!request.count_missing_as_zero && !inputs.缺少化验值.empty()) {
            part.reason = "缺少化验值：" + name_list(inputs.缺少化验值);
            return part;
        }
        part.养分 = soil_values_of(bank, record, inputs.作物);
        for (const PlanRow& row : plan.rows) part.方案二.push_back(farmer_amount(row));
        if (auto cost = formula_cost(bank, content_type_of(inputs.肥料形态), formula_amounts(plan))) {
            part.成本每亩 = cost->元每亩;
            part.部分计价 = !cost->未计价.empty();
        }
        // Runs last because it needs the finished plan and `start`. An empty function means no
        // blend advice and must not be called.
        if (request.blend) part.方案一 = request.blend(record, formula, plan, start);
    } catch (const std::exception& e) {
        // An error in one test becomes that test's refusal text, so the remaining households still
        // get their cards.
        part.reason = e.what();
    }
    return part;
}

// Names the borrowed plot so it can be found again: by sample number when it has one, else by its
// record number counted from 1, so position 30 reads 第31条记录.
std::string reference_text(const RecordTable& records, const SoilRecord& test, std::size_t index,
                           std::optional<std::uint32_t> sample_key) {
    std::string name = test.地点[kVillageLevel] + test.地点[kHamletLevel];
    if (!test.地点[kPlotLevel].empty()) name += (name.empty() ? "" : " ") + test.地点[kPlotLevel];
    const std::string sample = text_at(records, index, sample_key);
    return name + (sample.empty() ? "（第" + std::to_string(index + 1) + "条记录）"
                                  : "（样品 " + sample + "）");
}

}  // namespace

BlendAdvice saved_blend_advice(const BankContent& bank) {
    // The empty function returned here is what test_part takes as no scheme 1.
    if (saved_designs(bank).empty()) return {};
    // The returned function keeps a pointer to the bank, so the bank must outlive it and stay at
    // the same address.
    const BankContent* content = &bank;
    return [content](const SoilRecord& test, const FormulaRequest& request, const FormulaPlan& plan,
                     const std::optional<PlanStart>& start) -> std::optional<CardBlend> {
        const auto blend = saved_blend_for(*content, test, request, PlanRun{plan, start});
        if (!blend) return std::nullopt;
        CardBlend card;
        card.配方 = blend->配方;
        card.用量 = blend->用量;
        // The timing is set only together with a top-dressing; without one, all three fields keep
        // their defaults and the texts leave that part out.
        if (!blend->追肥.empty()) {
            card.追肥 = blend->追肥;
            card.追肥用量 = blend->追肥用量;
            card.追肥时期 = "开花下针期";
        }
        return card;
    };
}

CardTally household_cards(const BankContent& bank, const CardRequest& request,
                          const CardEach& each) {
    CardTally tally;
    tally.asked = request.positions.size();
    const RecordTable* records = soil_records(bank);
    // Without a soil table the tally reports how many were asked for and nothing else.
    if (!records) return tally;
    const auto subjects = card_subjects(*records, request.positions);
    const SoilRecordReader read(*records);
    const auto 户主 = records->key_id(kHouseholderKey), 电话 = records->key_id(kPhoneKey),
               面积 = records->key_id(kAreaKey), 样品 = records->key_id(kSampleKey);
    // Tests that households refer to, computed once; an own test is used once and not kept.
    std::unordered_map<std::size_t, std::shared_ptr<const TestPart>> shared;

    for (const CardSubject& s : subjects) {
        // A position outside the table yields neither card nor refusal, so `asked` can exceed
        // `cards` plus `refused` even when the run is not cancelled.
        if (s.household >= records->size()) continue;
        const SoilRecord home = read(s.household);
        const std::string owner = text_at(*records, s.household, 户主);
        const std::string place = home.地点[3] + home.地点[kVillageLevel] + home.地点[kHamletLevel];
        // Counts the refusal before handing it on, so one at which the caller stops is included.
        // The outcome points to a local object, so the callback must copy what it wants to keep.
        auto refuse = [&](std::string reason) {
            const std::string& plot = home.地点[kPlotLevel];
            CardRefusal r{s.household, owner, place + (plot.empty() ? "" : " " + plot), std::move(reason)};
            ++tally.refused;
            return each(CardOutcome{nullptr, &r});
        };
        if (!s.test) {
            // The order matters: a household without a 村 has no samples and no ambiguity either,
            // and would otherwise be told that its village has no tested plot.
            const std::string why =
                home.地点[kVillageLevel].empty() ? "没有填写村，无法参照化验地块，未生成建议卡"
                : !s.ambiguous.empty()
                    ? "“" + home.地点[kVillageLevel] + "”在几处都有化验地块（" + s.ambiguous +
                          "），请填写乡或县，未生成建议卡"
                    : "本村没有化验地块，未生成建议卡";
            // The comma expression sets the flag first and then returns the tally with it.
            if (!refuse(why)) return tally.cancelled = true, tally;
            continue;
        }
        std::shared_ptr<const TestPart> part;
        if (s.own) {
            part = std::make_shared<const TestPart>(test_part(bank, home, request));
        } else {
            // The entry is null the first time a test is referred to. A failed result is kept too,
            // so later households get the same reason without another computation.
            auto& kept = shared[*s.test];
            if (!kept) kept = std::make_shared<const TestPart>(test_part(bank, read(*s.test), request));
            part = kept;
        }
        if (!part->reason.empty()) {
            // A borrowed test's reason is prefixed with its record number, counted from 1, since
            // the problem lies in that record and not in the household's.
            const std::string why =
                s.own ? part->reason
                      : "参照地块（第" + std::to_string(*s.test + 1) + "条记录）" + part->reason;
            if (!refuse(why)) return tally.cancelled = true, tally;
            continue;
        }
        HouseholdCard card;
        card.index = s.household;
        card.户主 = owner;
        card.电话 = text_at(*records, s.household, 电话);
        card.地点 = place;
        card.村 = home.地点[kVillageLevel];
        card.地块 = home.地点[kPlotLevel];
        card.面积 = number_at(*records, s.household, 面积);
        // Reached only after the refusals, so `referenced` counts cards given on a borrowed test
        // and not the households that were turned down.
        if (!s.own) {
            card.参照 = reference_text(*records, read(*s.test), *s.test, 样品);
            ++tally.referenced;
        }
        card.作物 = part->作物;
        card.目标产量 = part->目标产量;
        card.养分 = part->养分;
        card.方案一 = part->方案一;
        card.方案二 = part->方案二;
        card.成本每亩 = part->成本每亩;
        card.部分计价 = part->部分计价;
        card.短码 = std::to_string(s.household + 1) +
                    (request.bank_date.empty() ? "" : "-" + request.bank_date);
        ++tally.cards;
        if (!each(CardOutcome{&card, nullptr})) return tally.cancelled = true, tally;
    }
    return tally;
}

namespace {

std::string soil_item(const CardSoilValue& v) {
    // A value without a result reads 未测 and carries no unit.
    std::string s = v.名称 + (v.值.empty() ? "未测" : v.值);
    // Most values are in mg/kg, which the line names once.
    if (!v.值.empty() && !v.单位.empty() && v.单位 != std::string("mg/kg")) s += v.单位;
    if (v.偏低) s += "（偏低）";
    return s;
}

std::string blend_text(const CardBlend& b) {
    // With a top-dressing this reads, for example, 13-15-17（无氯）配方肥每亩40公斤作底肥；开花下针期每亩追施尿素5公斤.
    std::string s = b.配方 + "配方肥每亩" + farmer_number(b.用量) + "公斤作底肥";
    if (!b.追肥.empty())
        s += "；" + (b.追肥时期.empty() ? std::string() : b.追肥时期) + "每亩追施" + b.追肥 +
             farmer_number(b.追肥用量) + "公斤";
    return s;
}

}  // namespace

std::string straight_heading(const HouseholdCard& card) {
    return std::string(card.方案一 ? "方案二" : "施肥方案") + "（每亩）：";
}

// Empty details drop out with their label or whole line, so a line's position is not fixed. The
// title, place, crop, soil, straight fertiliser and number lines are on each card.
std::vector<std::string> card_lines(const HouseholdCard& card, const CardOffice& office) {
    std::vector<std::string> lines{kCardTitle};
    // Short lines: the first ones stand beside the QR code, and a name or a phone number broken
    // across two lines is misread.
    std::string who;
    if (!card.户主.empty()) who = "户主：" + card.户主;
    if (card.面积) who += (who.empty() ? "" : "　") + std::string("面积：") + farmer_number(*card.面积) + "亩";
    if (!who.empty()) lines.push_back(who);
    if (!card.电话.empty()) lines.push_back("电话：" + card.电话);
    std::string where = "地点：" + card.地点;
    if (!card.地块.empty()) where += " " + card.地块;
    lines.push_back(where);
    if (!card.参照.empty()) lines.push_back("化验结果参照：" + card.参照);
    lines.push_back("作物：" + card.作物 + "　目标产量：" + farmer_number(card.目标产量) +
                    "公斤/亩");
    std::string soil = "土壤养分（mg/kg）：";
    for (std::size_t i = 0; i < card.养分.size(); ++i)
        soil += (i ? "，" : "") + soil_item(card.养分[i]);
    lines.push_back(soil);
    if (card.方案一) lines.push_back("方案一（配方肥）：" + blend_text(*card.方案一));
    std::string straight = straight_heading(card);
    for (std::size_t i = 0; i < card.方案二.size(); ++i) {
        const auto& f = card.方案二[i];
        straight += (i ? "，" : "") + f.名称 + farmer_number(f.用量) + f.单位;
    }
    // An empty formula is a valid result, not a failure, and is put into words so that the line
    // does not end at its heading.
    if (card.方案二.empty()) straight += "土壤养分充足，不需施肥";
    lines.push_back(straight);
    // Rounded to whole yuan, so 86.4 shows as 86. The label changes when some fertiliser has no
    // price, so a partial sum is not read as the full cost.
    if (card.成本每亩)
        lines.push_back(std::string(card.部分计价 ? "已计价肥料" : "肥料") + "成本：每亩约" +
                        number_text(static_cast<long long>(std::llround(*card.成本每亩))) + "元");
    std::string from = office.名称;
    if (!office.电话.empty()) from += (from.empty() ? "" : "　") + std::string("电话：") + office.电话;
    if (!office.日期.empty()) from += (from.empty() ? "" : "　") + office.日期;
    if (!from.empty()) lines.push_back(from);
    lines.push_back("编号：" + card.短码);
    return lines;
}

std::string card_text(const HouseholdCard& card, const CardOffice& office) {
    std::string text;
    for (const auto& line : card_lines(card, office)) text += (text.empty() ? "" : "\n") + line;
    return text;
}

namespace {

// The first `n` characters of a text.
std::string first_chars(const std::string& text, std::size_t n) {
    // Steps by whole characters, so the cut cannot fall inside a multi-byte one and leave broken
    // UTF-8.
    std::size_t i = 0;
    for (std::size_t c = 0; c < n && i < text.size(); ++c) next_code_point(text, i);
    return text.substr(0, i);
}

// A weight for a farmer's ear: kilograms in 斤, grams as they are.
std::string jin(double amount, const std::string& unit) {
    // One 公斤 is two 斤, so 12.5公斤 reads 25斤. Other units, litres included, pass through unchanged.
    if (unit == "公斤") return farmer_number(amount * 2) + "斤";
    return farmer_number(amount) + unit;
}

}  // namespace

std::string card_sms(const HouseholdCard& card, const CardOffice& office) {
    // Built first so that the sender's name and phone are counted in the length before any item is
    // accepted.
    const std::string tail = "。" + office.名称 + office.电话;
    std::string head = card.村 + (card.户主.empty() ? card.地块 : card.户主) + "：";
    std::vector<std::string> items;
    // With a blend the message carries only the blend and its top-dressing; the straight
    // fertilisers are left to the full card.
    if (card.方案一) {
        const CardBlend& b = *card.方案一;
        items.push_back("底肥" + b.配方 + "配方肥" + jin(b.用量, "公斤") + "/亩");
        if (!b.追肥.empty())
            items.push_back((b.追肥时期.empty() ? std::string("后期") : b.追肥时期) + "追" +
                            b.追肥 + jin(b.追肥用量, "公斤") + "/亩");
    } else {
        for (const auto& f : card.方案二)
            items.push_back(f.名称 + jin(f.用量, f.单位));
        // The prefix 每亩施 goes on the first item only and covers the whole list; the blend items
        // above each end in /亩 instead.
        if (items.empty()) items.push_back("土壤养分充足，不需施肥");
        else items.front() = "每亩施" + items.front();
    }
    // As many items as fit, then "等" for the rest.
    std::string body;
    const char* sep = card.方案一 ? "，" : "、";
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::string next = body + (i ? sep : "") + items[i];
        // Room for 等 is reserved while items remain, so it still fits if the next item does not.
        // With 20 characters of head and tail, a first item of 30 makes 51 and is accepted; a last
        // one of 25 with its separator makes 76, so the body ends as the first item and 等.
        const std::string rest = i + 1 < items.size() ? "等" : "";
        if (char_count(head + next + rest + tail) > kSmsMaxChars) {
            body += i ? "等" : "";
            break;
        }
        body = next;
    }
    std::string sms = head + body + tail;
    // Each accepted body already fits, so this cut applies only when the head and tail alone
    // exceed the limit; the end of the office details is then lost.
    if (char_count(sms) > kSmsMaxChars) sms = first_chars(sms, kSmsMaxChars);
    return sms;
}

}  // namespace sendrilo
