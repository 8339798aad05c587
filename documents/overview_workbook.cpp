#include "documents/overview_workbook.h"

#include <xlsxwriter.h>

#include <cmath>

#include "core/model/number_text.h"
#include "documents/workbook_file.h"

namespace sendrilo {

namespace {

constexpr lxw_color_t kGreen = 0x4CAF50, kAmber = 0xF0A030, kRed = 0xD64541, kGrey = 0x8FA3B8;

lxw_color_t grade_colour(double share) {
    switch (deficiency_level(share)) {
        case 0:
            return kGreen;
        case 1:
            return kAmber;
        default:
            return kRed;
    }
}

std::string cell(int row, int col) {
    std::string name;
    for (int c = col + 1; c > 0; c = (c - 1) / 26)
        name.insert(name.begin(), char('A' + (c - 1) % 26));
    return "$" + name + "$" + std::to_string(row + 1);
}

std::string range(const std::string& sheet, int row0, int col0, int row1, int col1) {
    return "='" + sheet + "'!" + cell(row0, col0) + ":" + cell(row1, col1);
}

std::string bin_text(double from, double to) {
    return number_text(round_to(from, 6)) + "–" + number_text(round_to(to, 6));
}

}  // namespace

const std::vector<std::string>& overview_columns() {
    static const std::vector<std::string> c{"名称", "单位", "总数",   "缺失",     "有值", "最小",
                                            "中位", "最大", "临界值", "低于临界", "比例"};
    return c;
}

std::vector<std::string> overview_row(const SoilValueOverview& v) {
    return {v.名称,
            v.单位,
            std::to_string(v.总数),
            missing_values_text(v),
            std::to_string(v.valued()),
            figure_text(v.最小),
            figure_text(v.中位),
            figure_text(v.最大),
            v.临界值 ? number_text(*v.临界值) : "—",
            v.低于临界 ? std::to_string(*v.低于临界) : "—",
            share_text(v.比例)};
}

SaveResult write_overview_workbook(const std::vector<SoilValueOverview>& overview,
                                   const std::string& title, const std::filesystem::path& file) {
    WorkbookFile book(file, false);
    lxw_workbook* wb = book.book();
    if (!wb) return book.finish();
    auto err = [&book](lxw_error e) { book.check(e); };

    const std::string table_sheet = "土壤概况", bins_sheet = "分布";
    WorkbookSheet& table = book.add_sheet(table_sheet);
    WorkbookSheet& bins = book.add_sheet(bins_sheet);
    lxw_worksheet* ws = table.raw();
    lxw_worksheet* hs = bins.raw();
    if (!ws || !hs) return book.finish();
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format* heading = workbook_add_format(wb);
    format_set_bold(heading);
    format_set_font_size(heading, 14);
    lxw_format* percent = workbook_add_format(wb);
    format_set_num_format(percent, "0.0%");

    // The table: numbers where there are numbers, so that the sheet can compute with them.
    table.header_row(2);
    table.text(0, 0, title, heading);
    const auto& columns = overview_columns();
    for (std::size_t c = 0; c < columns.size(); ++c)
        table.text(2, c, columns[c], bold);
    table.text(2, columns.size(), "缺失文本", bold);
    auto number_or_dash = [&](int row, int col, const std::optional<double>& v, lxw_format* f) {
        if (v && std::isfinite(*v))
            table.number(row, col, *v, f);
        else
            table.text(row, col, "—", nullptr);
    };
    int row = 3;
    for (const auto& v : overview) {
        table.text(row, 0, v.名称, nullptr);
        table.text(row, 1, v.单位, nullptr);
        table.number(row, 2, static_cast<double>(v.总数), nullptr);
        table.number(row, 3, static_cast<double>(v.缺失), nullptr);
        table.number(row, 4, static_cast<double>(v.valued()), nullptr);
        number_or_dash(row, 5, v.最小, nullptr);
        number_or_dash(row, 6, v.中位, nullptr);
        number_or_dash(row, 7, v.最大, nullptr);
        number_or_dash(row, 8, v.临界值, nullptr);
        number_or_dash(
            row, 9,
            v.低于临界 ? std::optional<double>(static_cast<double>(*v.低于临界)) : std::nullopt,
            nullptr);
        number_or_dash(row, 10, v.比例, percent);
        std::string texts;
        for (const auto& t : v.文本) texts += (texts.empty() ? "" : "、") + t;
        if (!texts.empty()) table.text(row, 11, texts, nullptr);
        ++row;
    }
    worksheet_set_column(ws, 0, 0, 10, nullptr);
    worksheet_set_column(ws, 1, 11, 9, nullptr);

    // The bar chart's data, most short first, beside the table: name, share, label.
    const auto sorted = by_deficiency(overview);
    const int data_col = 13;
    table.text(2, data_col, "缺素排序", bold);
    table.text(2, data_col + 1, "比例", bold);
    table.text(2, data_col + 2, "低于临界/有值", bold);
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const int r = 3 + static_cast<int>(i);
        table.text(r, data_col, sorted[i]->名称, nullptr);
        table.number(r, data_col + 1, *sorted[i]->比例, percent);
        table.text(r, data_col + 2, deficiency_label(*sorted[i]), nullptr);
    }
    worksheet_set_column(ws, data_col, data_col + 2, 12, nullptr);

    // Everything the charts point at must outlive them until the workbook is closed.
    std::vector<std::unique_ptr<lxw_chart_fill>> fills;
    std::vector<std::unique_ptr<lxw_chart_point>> points;
    std::vector<std::vector<lxw_chart_point*>> point_lists;
    std::vector<std::string> label_refs;
    std::vector<std::unique_ptr<lxw_chart_data_label>> labels;
    std::vector<std::vector<lxw_chart_data_label*>> label_lists;
    auto point = [&](lxw_color_t colour) {
        fills.push_back(std::make_unique<lxw_chart_fill>(lxw_chart_fill{colour, 0, 0}));
        points.push_back(std::make_unique<lxw_chart_point>(
            lxw_chart_point{nullptr, fills.back().get(), nullptr}));
        return points.back().get();
    };
    point_lists.reserve(overview.size() + 1);
    label_refs.reserve(sorted.size());
    label_lists.reserve(1);

    if (!sorted.empty()) {
        lxw_chart* bar = workbook_add_chart(wb, LXW_CHART_BAR);
        const int last = 3 + static_cast<int>(sorted.size()) - 1;
        lxw_chart_series* s =
            chart_add_series(bar, range(table_sheet, 3, data_col, last, data_col).c_str(),
                             range(table_sheet, 3, data_col + 1, last, data_col + 1).c_str());
        chart_series_set_name(s, "低于临界值的地块比例");
        point_lists.emplace_back();
        for (const auto* v : sorted) point_lists.back().push_back(point(grade_colour(*v->比例)));
        point_lists.back().push_back(nullptr);
        err(chart_series_set_points(s, point_lists.back().data()));
        label_lists.emplace_back();
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            // Literal texts: labels that point at cells are not shown by every office program.
            label_refs.push_back(deficiency_label(*sorted[i]) + "（" + share_text(sorted[i]->比例) +
                                 "）");
            labels.push_back(std::make_unique<lxw_chart_data_label>());
            labels.back()->value = label_refs.back().data();
            label_lists.back().push_back(labels.back().get());
        }
        label_lists.back().push_back(nullptr);
        chart_series_set_labels(s);
        err(chart_series_set_labels_custom(s, label_lists.back().data()));
        chart_set_series_gap(bar, 40);
        chart_title_set_name(bar, "低于临界值的地块比例（从缺到足）");
        // In a bar chart the categories run up the y axis: reversed, the most short is on top.
        chart_axis_set_reverse(bar->y_axis);
        chart_axis_set_min(bar->x_axis, 0);
        chart_axis_set_max(bar->x_axis, 1);
        chart_axis_set_num_format(bar->x_axis, "0%");
        chart_legend_set_position(bar, LXW_CHART_LEGEND_NONE);
        lxw_chart_options opt{};
        opt.x_scale = 1.6;
        opt.y_scale = 1.0 + 0.06 * static_cast<double>(sorted.size());
        err(worksheet_insert_chart_opt(ws, row + 2, 0, bar, &opt));
    }

    // One histogram per soil value on the second sheet: the bins' data in two columns per value,
    // the charts in a grid beside them. Bins below the critical value are red; pH shows its bands.
    int chart_index = 0;
    for (std::size_t f = 0; f < overview.size(); ++f) {
        const auto& v = overview[f];
        const int col = static_cast<int>(f) * 2;
        std::string head = v.名称 + (v.单位.empty() ? "" : "（" + v.单位 + "）");
        bins.text(0, col, head, bold);
        bins.text(1, col + 1, "地块数", bold);
        const bool bands = !v.酸碱度.empty();
        std::vector<std::pair<std::string, std::size_t>> rows;
        std::vector<lxw_color_t> colours;
        if (bands) {
            const lxw_color_t band_colours[] = {kRed, kAmber, kGreen, 0x5B8DEF, 0x7E57C2};
            for (std::size_t b = 0; b < v.酸碱度.size(); ++b) {
                const auto& band = v.酸碱度[b];
                std::string label = band.名称 + "（" +
                                    (std::isinf(band.from) ? "<" + number_text(band.to)
                                     : std::isinf(band.to) ? "≥" + number_text(band.from)
                                                           : bin_text(band.from, band.to)) +
                                    "）";
                rows.push_back({label, band.count});
                colours.push_back(band_colours[b % 5]);
            }
        } else {
            for (const auto& b : v.分布) {
                rows.push_back({bin_text(b.from, b.to), b.count});
                colours.push_back(v.临界值 && b.to <= *v.临界值 ? kRed : kGrey);
            }
        }
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const int r = 2 + static_cast<int>(i);
            bins.text(r, col, rows[i].first, nullptr);
            bins.number(r, col + 1, static_cast<double>(rows[i].second),
                                       nullptr);
        }
        worksheet_set_column(hs, col, col, 14, nullptr);
        if (rows.empty()) continue;

        lxw_chart* hist = workbook_add_chart(wb, LXW_CHART_COLUMN);
        const int last = 2 + static_cast<int>(rows.size()) - 1;
        lxw_chart_series* s =
            chart_add_series(hist, range(bins_sheet, 2, col, last, col).c_str(),
                             range(bins_sheet, 2, col + 1, last, col + 1).c_str());
        chart_set_series_gap(hist, bands ? 50 : 0);
        point_lists.emplace_back();
        for (auto c : colours) point_lists.back().push_back(point(c));
        point_lists.back().push_back(nullptr);
        err(chart_series_set_points(s, point_lists.back().data()));
        std::string name = head;
        if (v.临界值) name += "，临界值 " + number_text(*v.临界值) + "，红色低于临界值";
        chart_title_set_name(hist, name.c_str());
        chart_axis_set_name(hist->x_axis, v.单位.empty() ? v.名称.c_str() : v.单位.c_str());
        chart_axis_set_name(hist->y_axis, "地块数");
        chart_legend_set_position(hist, LXW_CHART_LEGEND_NONE);
        const int grid_col = static_cast<int>(overview.size()) * 2 + 1 + (chart_index % 2) * 9;
        const int grid_row = 1 + (chart_index / 2) * 16;
        err(worksheet_insert_chart(hs, grid_row, grid_col, hist));
        ++chart_index;
    }

    return book.finish();
}

}  // namespace sendrilo
