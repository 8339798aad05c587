#pragma once
// The soil overview of a set of plots: per soil value of the crop's window, how many plots lie
// below the crop's critical value, and how the values spread. One computation for the overview
// window, the command line and the workbook.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/model/bank_content.h"
#include "core/model/json_file.h"

namespace sendrilo {

struct HistogramBin {
    double from = 0;  // inclusive
    double to = 0;    // exclusive, except for the last bin
    std::size_t count = 0;
};

// A pH band: strongly acid … strongly alkaline.
struct PhBand {
    std::string 名称;
    double from = 0;  // inclusive; -inf for the first band
    double to = 0;    // exclusive; +inf for the last band
    std::size_t count = 0;
};

struct SoilValueOverview {
    std::string 名称;  // the value's one label, e.g. "碱解氮"
    std::string 键;    // the record key, e.g. "磷"
    std::string 单位;  // "mg/kg", "cmol/kg", "g/kg"; "" for pH
    // The crop's critical value; nothing for organic matter and pH, which the record display
    // never compares, and where the crop has none under the field's key.
    std::optional<double> 临界值;
    std::size_t 总数 = 0;                 // plots selected
    std::size_t 缺失 = 0;  // missing, empty, 0 (shown empty), or a text that is no result
    // Detection limits ("<0.05", "未检出"): values without a number, in no histogram; below the
    // critical value when the limit is at or under it.
    std::size_t 检出限 = 0;
    std::vector<std::string> 文本;        // distinct texts counted as missing, a few
    std::optional<std::size_t> 低于临界;  // strictly below the critical value
    std::optional<double> 比例;           // 低于临界 / (总数 - 缺失)
    std::optional<double> 最小, 中位, 最大;
    std::vector<HistogramBin> 分布;  // empty when no value is present
    std::vector<PhBand> 酸碱度;      // pH only

    std::size_t valued() const { return 总数 - 缺失; }
};

// The overview of the records at `positions` of `records` for the
// soil fields of `crop`'s window, in the window's order, with the critical values of
// `thresholds` (the crop's threshold set, or nothing). A value counts when it is a number or a
// text that reads as one, taken as its absolute value as the formula does; 0 counts as missing
// because the window shows it as an empty field.
std::vector<SoilValueOverview> 土壤概况统计(const RecordTable& records,
                                            const std::vector<std::size_t>& positions,
                                            const Json* thresholds, const std::string& crop);
// The same over the data bank's records, for `crop` and that crop's critical values.
std::vector<SoilValueOverview> 土壤概况统计(const BankContent& bank, const std::string& crop,
                                            const std::vector<std::size_t>& positions);

// The values with a critical value and at least one value present, most short first (ties in
// window order).
std::vector<const SoilValueOverview*> by_deficiency(const std::vector<SoilValueOverview>& overview);

// "12/37", with "，缺失3" appended when values are missing: the bar's label.
std::string deficiency_label(const SoilValueOverview& v);
// "32.4%", or "—" for nothing.
std::string share_text(const std::optional<double>& share);
// "—" for nothing, else the number text rounded to 3 decimals.
std::string figure_text(const std::optional<double>& value);
// Missing values with the texts found: "3（“<0.1”、“未测”）".
std::string missing_values_text(const SoilValueOverview& v);

// The location texts of the selection for titles: the non-empty texts joined by " ", or
// "全部地块" when all are empty.
std::string location_choice_text(const std::vector<std::string>& texts);
// The title of an overview: "土壤概况：<地点选择文字>（N 个地块）".
std::string overview_title(const std::vector<std::string>& texts, std::size_t plots);

// A colour class for a share: 0 below 20 %, 1 from 20 % to 50 %, 2 above 50 %.
int deficiency_level(double share);

}  // namespace sendrilo
