/*
 * Sums up the soil values of a set of plots, one entry per field of the crop's window. A first
 * pass over the plots sorts each reading into missing, detection limit or number; a second pass
 * over the fields derives the share below the critical value, the range, the histogram and the
 * median from the collected numbers. The remaining functions rank these entries by shortage and
 * turn them into the texts and classes shown to the user.
 */
#include "core/formula/soil_overview.h"

#include "core/formula/household_cards.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/model/number_text.h"
#include "core/model/soil_record.h"
#include "core/model/soil_values.h"

namespace sendrilo {

namespace {

// Limits the distinct texts listed per field; further ones still count as missing.
constexpr std::size_t kNamedTexts = 5;

// Bin widths of 1, 2, 2.5 or 5 times a power of ten, so that the axis reads in round numbers.
double nice_width(double raw) {
    // Zero, negative, infinite and NaN widths have no usable logarithm, so they fall back to 1.
    if (!(raw > 0) || !std::isfinite(raw)) return 1;
    // The power of ten at or below `raw`: 0.37 gives 0.1, and the first multiple that reaches it
    // is 5, so the width is 0.5.
    double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (raw <= m * p * (1 + 1e-9)) return m * p;
    return 10 * p;
}

std::vector<HistogramBin> histogram(const std::vector<double>& values, double lo, double hi) {
    std::vector<HistogramBin> bins;
    if (values.empty()) return bins;
    // Equal values leave no range to divide, so they share one bin of zero width.
    if (hi <= lo) {
        bins.push_back({lo, hi, values.size()});
        return bins;
    }
    // About the square root of the count, between 5 and 20 bins.
    double wanted = std::clamp(std::ceil(std::sqrt(static_cast<double>(values.size()))), 5.0, 20.0);
    double width = nice_width((hi - lo) / wanted);
    double start = std::floor(lo / width) * width;
    // 6.6 / 0.005 * 0.005 gives 6.6000000000000005: the first edge must not pass the minimum.
    if (start > lo) start -= width;
    auto n = static_cast<std::size_t>(std::floor((hi - start) / width)) + 1;
    // The last edge should close the range without an empty bin past the maximum.
    if (n > 1 && start + static_cast<double>(n - 1) * width >= hi) --n;
    bins.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        bins[i].from = start + static_cast<double>(i) * width;
        bins[i].to = start + static_cast<double>(i + 1) * width;
    }
    for (double v : values) {
        auto i = static_cast<std::size_t>(std::max(0.0, std::floor((v - start) / width)));
        // The maximum can lie exactly on the last edge, where its index is n; it belongs in the
        // last bin.
        bins[std::min(i, n - 1)].count++;
    }
    return bins;
}

// Lower bounds are inclusive, so 6.5 counts as 中性. The infinite ends give every finite value a
// band.
std::vector<PhBand> ph_bands(const std::vector<double>& values) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    std::vector<PhBand> bands{{"强酸性", -inf, 5.0, 0},
                              {"酸性", 5.0, 6.5, 0},
                              {"中性", 6.5, 7.5, 0},
                              {"碱性", 7.5, 8.5, 0},
                              {"强碱性", 8.5, inf, 0}};
    for (double v : values)
        for (auto& b : bands)
            if (v >= b.from && v < b.to) {
                b.count++;
                break;
            }
    return bands;
}

}  // namespace

std::vector<SoilValueOverview> 土壤概况统计(const RecordTable& records,
                                            const std::vector<std::size_t>& asked,
                                            const Json* thresholds, const std::string& crop) {
    // These positions, not `asked`, are what 总数 counts.
    const std::vector<std::size_t> positions = tested_positions(records, asked);
    const auto fields = crop_soil_values(crop);
    std::vector<SoilValueOverview> out(fields.size());
    std::vector<std::vector<double>> values(fields.size());
    for (std::size_t f = 0; f < fields.size(); ++f) {
        auto& o = out[f];
        o.名称 = fields[f].label;
        o.键 = fields[f].record_key;
        o.单位 = fields[f].unit;
        o.总数 = positions.size();
        // A field without a nutrient gets no critical value, which also leaves its 低于临界 and 比例
        // empty.
        const bool compared = fields[f].nutrient.has_value();
        if (compared && thresholds && thresholds->is_object()) {
            auto it = thresholds->find(fields[f].critical_key);
            if (it != thresholds->end() && it->is_number()) {
                double c = it->get<double>();
                if (std::isfinite(c)) o.临界值 = c;
            }
        }
        values[f].reserve(positions.size());
    }

    std::vector<std::optional<std::uint32_t>> ids(fields.size());
    // Looked up once per field rather than once per plot; a key without an id makes the field
    // missing in every plot.
    for (std::size_t f = 0; f < fields.size(); ++f) ids[f] = records.key_id(out[f].键);

    // Detection limits at or below the critical value, by field: low, though not in the
    // histogram, which has no number for them.
    std::vector<std::size_t> low_limits(fields.size(), 0);
    // Every plot ends up in exactly one of 缺失, 检出限 or `values` for each field, so valued() equals
    // the collected numbers plus the detection limits.
    for (std::size_t p : positions) {
        // A position without a usable record is not skipped but counts as missing in all fields,
        // which keeps the totals in step.
        const bool object = p < records.size() && records.is_object(p);
        for (std::size_t f = 0; f < fields.size(); ++f) {
            auto& o = out[f];
            std::optional<double> v;
            if (object && ids[f]) {
                if (auto it = records.value(p, *ids[f])) {
                    if (it->is_number()) {
                        v = it->get<double>();
                    } else if (it->is_string()) {
                        const auto& s = it->get_ref<const std::string&>();
                        v = read_number(s);
                        if (!v) {
                            // Tried only after the text failed to read as a number. The `continue`
                            // below keeps a limit out of the missing count.
                            const SoilValue limit = SoilValue::of_json(*it);
                            if (limit.has_result()) {
                                ++o.检出限;
                                if (o.临界值 && limit.below(*o.临界值, false)) ++low_limits[f];
                                continue;
                            }
                        }
                        if ((!v || !std::isfinite(*v)) &&
                            s.find_first_not_of(" \t") != std::string::npos &&
                            o.文本.size() < kNamedTexts &&
                            std::find(o.文本.begin(), o.文本.end(), s) == o.文本.end())
                            o.文本.push_back(s);
                    }
                }
            }
            // A text that reads as 0 is missing too, but is not listed in 文本 because it did read
            // as a number.
            if (!v || !std::isfinite(*v) || *v == 0) {
                o.缺失++;
                continue;
            }
            values[f].push_back(std::fabs(*v));
        }
    }

    for (std::size_t f = 0; f < fields.size(); ++f) {
        auto& o = out[f];
        auto& vs = values[f];
        if (o.临界值) {
            // Low detection limits count as short: 3 low numbers out of 9 plus 1 low limit give 4
            // / 10 = 0.4.
            std::size_t below = low_limits[f];
            for (double v : vs) below += v < *o.临界值;
            o.低于临界 = below;
            const std::size_t with_value = vs.size() + o.检出限;
            // With nothing but missing values the share stays empty instead of dividing by zero.
            if (with_value)
                o.比例 = static_cast<double>(below) / static_cast<double>(with_value);
        }
        // A field with detection limits only keeps its share but has no range, histogram or
        // median.
        if (vs.empty()) continue;
        auto [lo, hi] = std::minmax_element(vs.begin(), vs.end());
        o.最小 = *lo;
        o.最大 = *hi;
        o.分布 = histogram(vs, *lo, *hi);
        if (o.键 == pH_info().record_key) o.酸碱度 = ph_bands(vs);
        // The median moves the values about; everything that needs their order is done.
        auto mid = vs.begin() + static_cast<std::ptrdiff_t>(vs.size() / 2);
        // Puts the upper middle value at `mid` with nothing greater before it, without a full
        // sort.
        std::nth_element(vs.begin(), mid, vs.end());
        double m = *mid;
        // For an even count the lower middle is the largest value before `mid`: 1, 2, 3, 4 gives
        // (3 + 2) / 2 = 2.5.
        if (vs.size() % 2 == 0) m = (m + *std::max_element(vs.begin(), mid)) / 2;
        o.中位 = m;
    }
    return out;
}

std::vector<const SoilValueOverview*> by_deficiency(
    const std::vector<SoilValueOverview>& overview) {
    // The pointers refer into `overview`, which must outlive the result and not be resized
    // meanwhile.
    std::vector<const SoilValueOverview*> out;
    for (const auto& v : overview)
        if (v.比例) out.push_back(&v);
    // Entries without a share were left out above, so the comparison can dereference both.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto* a, const auto* b) { return *a->比例 > *b->比例; });
    return out;
}

std::string deficiency_label(const SoilValueOverview& v) {
    // Without a critical value the first figure reads 0, which does not mean that no plot is
    // short.
    std::string s = std::to_string(v.低于临界.value_or(0)) + "/" + std::to_string(v.valued());
    if (v.缺失 > 0) s += "，缺失" + std::to_string(v.缺失);
    return s;
}

std::string share_text(const std::optional<double>& share) {
    if (!share) return "—";
    return number_text(round_to(*share * 100, 1)) + "%";
}

std::string figure_text(const std::optional<double>& value) {
    if (!value) return "—";
    return number_text(round_to(*value, 3));
}

// The count covers all missing values, while the list holds only distinct, non-blank texts up to
// the limit, so it can be shorter.
std::string missing_values_text(const SoilValueOverview& v) {
    std::string s = std::to_string(v.缺失);
    if (v.文本.empty()) return s;
    s += "（";
    for (std::size_t i = 0; i < v.文本.size(); ++i) s += (i ? "、“" : "“") + v.文本[i] + "”";
    return s + "）";
}

std::string location_choice_text(const std::vector<std::string>& texts) {
    std::string s;
    for (const auto& t : texts)
        if (!t.empty()) s += (s.empty() ? "" : " ") + t;
    return s.empty() ? "全部地块" : s;
}

std::string overview_title(const std::vector<std::string>& texts, std::size_t plots) {
    return "土壤概况：" + location_choice_text(texts) + "（" + std::to_string(plots) + " 个地块）";
}

std::vector<SoilValueOverview> 土壤概况统计(const BankContent& bank, const std::string& crop,
                                            const std::vector<std::size_t>& positions) {
    const RecordTable* records = soil_records(bank);
    // Without soil records an empty table stands in, so each field still gets an entry. The result
    // copies what it needs and keeps no reference to that temporary.
    return 土壤概况统计(records ? *records : RecordTable(), positions, bank.thresholds(crop), crop);
}

int deficiency_level(double share) {
    // Exactly 0.2 and exactly 0.5 both belong to the middle class.
    if (share < 0.2) return 0;
    if (share <= 0.5) return 1;
    return 2;
}

}  // namespace sendrilo
