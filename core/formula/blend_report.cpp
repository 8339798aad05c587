/*
 * Turns soil records into nutrient needs per plot, and a finished blend design into figures and
 * text for people. blend_plot_needs gathers the needs a design is made from; blend_report sums the
 * result per grade and sets the same plots against the single national grade, and
 * blend_report_text writes both out. The plots given to blend_report must be the ones the result
 * was assigned to, in the same order, because assignments are matched by index. The remaining
 * functions read and check typed settings and give today's date.
 */
#include "core/formula/blend_report.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "core/model/local_time.h"
#include "core/model/number_text.h"
#include "core/model/soil_record.h"

namespace sendrilo {

BlendPlots blend_plot_needs(const BankContent& bank, const std::vector<std::size_t>& positions,
                            const PlotRequest& request_for,
                            const std::function<bool(std::size_t, std::size_t)>& progress) {
    BlendPlots out;
    const RecordTable* records = soil_records(bank);
    if (!records) return out;
    const SoilRecordReader read(*records);
    for (std::size_t n = 0; n < positions.size(); ++n) {
        // Asked at every 256th plot, starting with the first; on cancel the needs gathered so far
        // are returned with the flag set.
        if (progress && n % 256 == 0 && !progress(n, positions.size())) {
            out.cancelled = true;
            return out;
        }
        const std::size_t i = positions[n];
        // A position past the end of the table is dropped without an entry in left_out.
        if (i >= records->size()) continue;
        SoilRecord record = read(i);
        std::string why;
        std::optional<NutrientNeed> need;
        // A throwing request or formula costs only its own plot: the message becomes the reason
        // and the loop goes on.
        try {
            const FormulaRequest request = request_for(record);
            need = plot_need(record, request, bank, &why);
        } catch (const std::exception& e) {
            why = e.what();
        }
        if (!need) {
            out.left_out.push_back({i, why});
            continue;
        }
        const auto area = plot_area(record);
        if (!area) ++out.without_area;
        out.plots.push_back({i, area.value_or(1.0), area.has_value(), *need});
        // Pushed together with the need so that both lists keep the same index; blend_report reads
        // them side by side.
        out.地点.push_back(record.地点);
    }
    if (progress) progress(positions.size(), positions.size());
    return out;
}

BlendReport blend_report(const BlendResult& result, const BlendPlots& plots) {
    BlendReport r;
    r.result = result;
    BlendDesign national;
    national.grades = {kNationalGrade};
    // The top-dressing is the same, so that the comparison shows only the effect of the grades.
    national.topdress = result.design.topdress;
    r.national = assign_all(national, plots.plots);
    // Made up front, so a grade that serves no plot still appears, with zeros, and an assignment's
    // grade index can be used directly.
    for (const BlendGrade& g : result.design.grades) r.grades.emplace_back().grade = g;
    for (std::size_t p = 0; p < plots.plots.size() && p < result.assignments.size(); ++p) {
        const BlendAssignment& a = result.assignments[p];
        // No grade meets this plot; it is counted in the result's unmet.
        if (a.grade < 0) continue;
        GradeSummary& s = r.grades[static_cast<std::size_t>(a.grade)];
        const PlotNeed& plot = plots.plots[p];
        ++s.plots;
        s.area += plot.area;
        // kg per mu times mu gives kg: 53.5 on 20 mu is 1070 kg, or 1.07 tonnes.
        s.tonnes += a.rate * plot.area / 1000;
        s.topdress_tonnes += a.topdress_rate * plot.area / 1000;
        s.need += plot.need.total() * plot.area;
        s.excess += a.excess * plot.area;
        const auto& where = plots.地点[p];
        const std::string village = where[3] + where[4];
        if (!village.empty() &&
            std::find(s.villages.begin(), s.villages.end(), village) == s.villages.end())
            s.villages.push_back(village);
    }
    // Plots of 10 and 30 mu at 50 and 60 kg give 2.3 tonnes over 40 mu, a mean of 57.5 rather than
    // 55.
    for (GradeSummary& s : r.grades) s.mean_rate = s.area > 0 ? s.tonnes * 1000 / s.area : 0;
    return r;
}

namespace {

std::string percent(double fraction) {
    return number_text(round_to(fraction * 100, 1)) + "%";
}
std::string count(std::size_t n) {
    return number_text(static_cast<long long>(n));
}

}  // namespace

std::string blend_report_text(const BlendReport& report, const BlendPlots& plots) {
    const BlendResult& r = report.result;
    std::string out;
    for (const GradeSummary& s : report.grades) {
        out += grade_text(s.grade, true) + "：" + count(s.plots) + " 个地块，" +
               number_text(round_to(s.area, 1)) + " 亩，" + number_text(round_to(s.tonnes, 1)) +
               " 吨，平均 " + number_text(round_to(s.mean_rate, 1)) + " 公斤/亩";
        if (r.design.topdress && s.topdress_tonnes > 0)
            out += "，追施" + r.design.topdress->name + " " +
                   number_text(round_to(s.topdress_tonnes, 1)) + " 吨";
        out += "\n";
    }
    out += "超量：" + percent(r.excess_fraction()) + "（单一配方 " + grade_text(kNationalGrade) +
           "：" + percent(report.national.excess_fraction()) + "）\n";
    if (plots.without_area)
        out += count(plots.without_area) + " 个地块没有面积，按 1 亩计。\n";
    if (r.unmet) out += count(r.unmet) + " 个地块没有配方能满足其需要，未计入。\n";
    if (!plots.left_out.empty()) {
        out += count(plots.left_out.size()) + " 个地块未计入：";
        const std::size_t shown = std::min<std::size_t>(plots.left_out.size(), 5);
        for (std::size_t i = 0; i < shown; ++i)
            out += (i ? "；" : "") + std::string("第") + count(plots.left_out[i].first + 1) + "条 " +
                   plots.left_out[i].second;
        if (plots.left_out.size() > shown) out += "……";
        out += "\n";
    }
    return out;
}

std::optional<TopDressing> topdress_of(const BankContent& bank, const std::string& text,
                                       std::string* why) {
    const std::string name(trim_blanks(text));
    // Tried first, so text that reads as a grade is not looked up in the catalogue.
    if (auto g = read_grade(name)) {
        return TopDressing{grade_text(*g), {double(g->N), double(g->P2O5), double(g->K2O)}};
    }
    const Json* catalogue = bank.catalogue("百分比(%)");
    if (catalogue) {
        auto it = catalogue->find(name);
        if (it != catalogue->end() && it->is_object()) {
            auto n = it->find("养分");
            auto pct = [&](const char* key) {
                // An entry without a nutrient table yields three zeros and ends in the message
                // that it holds none of them.
                if (n == it->end() || !n->is_object()) return 0.0;
                auto v = n->find(key);
                return v != n->end() && v->is_number() ? v->get<double>() : 0.0;
            };
            TopDressing t{name, {pct("N"), pct("P₂O₅"), pct("K₂O")}};
            if (t.content_percent.total() > 0) return t;
            if (why) *why = "追肥“" + name + "”不含N、P₂O₅或K₂O";
            return std::nullopt;
        }
    }
    if (why) *why = "追肥“" + name + "”既不是肥料数据库中的肥料，也不是养分配比（如 20-0-15）";
    return std::nullopt;
}

std::optional<std::pair<int, int>> read_total_limits(const std::string& text) {
    const std::size_t dash = text.find('-');
    if (dash == std::string::npos) return std::nullopt;
    auto lo = read_number(std::string_view(text).substr(0, dash));
    auto hi = read_number(std::string_view(text).substr(dash + 1));
    // Only whole numbers pass: "25-45" gives 25 and 45, while "25.5-45" is refused.
    if (!lo || !hi || *lo != std::floor(*lo) || *hi != std::floor(*hi)) return std::nullopt;
    if (*lo < kMinDeclared || *hi > 100 || *lo > *hi) return std::nullopt;
    return std::pair{static_cast<int>(*lo), static_cast<int>(*hi)};
}

std::string blend_settings_error(const BlendSettings& s) {
    // The figures in these messages are written out and must follow kMaxGrades and kMinDeclared
    // when those change.
    if (s.k < 1 || s.k > kMaxGrades) return "配方数 k 须在 1 到 8 之间";
    if (static_cast<int>(s.fixed.size()) > s.k)
        return "固定配方有 " + number_text(static_cast<long long>(s.fixed.size())) +
               " 个，多于配方数 k = " + number_text(s.k);
    if (s.total_min < kMinDeclared || s.total_max > 100 || s.total_min > s.total_max)
        return "总养分范围须为 4 到 100 之间的两个整数，如 25-45";
    for (std::size_t i = 0; i < s.fixed.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (s.fixed[i].same_nutrients(s.fixed[j]))
                return "固定配方 " + grade_text(s.fixed[i]) + " 给了两次";
    return "";
}

// Year first with leading zeros, so that comparing the texts compares the dates, which
// saved_design_for relies on.
std::string blend_date_today() {
    return local_time_text(std::time(nullptr), "%Y-%m-%d");
}

}  // namespace sendrilo
