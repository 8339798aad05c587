#include "documents/summary_workbook.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "core/databank/app_state.h"
#include "core/formula/fertilizer_price.h"
#include "core/model/nutrient_text.h"
#include "core/model/utf8.h"
#include "documents/table_cells.h"
#include "documents/workbook_file.h"

namespace sendrilo {

namespace {

// Column width in character units: a Chinese character takes two.
double text_width(const std::string& s) {
    double w = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        auto point = next_code_point(s, i);
        w += point && *point >= 0x2E80 ? 2.0 : 1.1;
    }
    return w;
}

// One sheet written row by row (the workbook keeps only the current row in memory).
class SheetWriter {
    // What an A4 landscape page holds between 0.4-inch margins at full size, in column width
    // units; below 70 % of full size the text is too small to read in a field office.
    static constexpr double kPageWidth = 148, kLeastScale = 0.7, kWideScale = 0.75;

  public:
    SheetWriter(WorkbookFile& book, const char* name, lxw_format* bold, lxw_format* heading)
        : sheet_(book.add_sheet(name)), bold_(bold), heading_(heading) {}

    // Widths and frozen panes come before the rows in this mode. `head`: the rows above the
    // first plot (a note line, then the header); `key_columns`: the columns that name a row.
    void layout(const std::vector<double>& widths, lxw_row_t head = 1, lxw_col_t key_columns = 1) {
        lxw_worksheet* raw = sheet_.raw();
        if (!raw) return;
        double total = 0;
        for (std::size_t c = 0; c < widths.size(); ++c) {
            sheet_.check(worksheet_set_column(raw, static_cast<lxw_col_t>(c),
                                              static_cast<lxw_col_t>(c), widths[c], nullptr));
            total += widths[c];
        }
        worksheet_freeze_panes(raw, head, 0);
        // Printed on A4 landscape with the header on every page. Shrunk to one page wide only
        // while the text stays readable; wider, it runs on over several pages at a fixed scale,
        // each page repeating the columns that name the plot.
        worksheet_set_paper(raw, 9);
        worksheet_set_landscape(raw);
        worksheet_set_margins(raw, 0.4, 0.4, 0.6, 0.6);
        sheet_.check(worksheet_repeat_rows(raw, 0, head - 1));
        if (total <= kPageWidth / kLeastScale) {
            worksheet_fit_to_pages(raw, 1, 0);
        } else {
            worksheet_set_print_scale(raw, static_cast<std::uint16_t>(kWideScale * 100));
            worksheet_print_across(raw);
            if (key_columns > 0) sheet_.check(worksheet_repeat_columns(raw, 0, key_columns - 1));
        }
    }
    void header(const std::vector<std::string>& names, lxw_row_t row = 0) {
        sheet_.header_row(row);
        // Two lines high: a long header wraps. Set as the row is reached (rows go in order).
        if (lxw_worksheet* raw = sheet_.raw())
            sheet_.check(worksheet_set_row(raw, row, 2 * LXW_DEF_ROW_HEIGHT, nullptr));
        for (std::size_t c = 0; c < names.size(); ++c) text(row, c, names[c], heading_);
    }
    void text(lxw_row_t row, std::size_t col, const std::string& s, lxw_format* f = nullptr) {
        sheet_.text(row, col, s, f);
    }
    void number(lxw_row_t row, std::size_t col, double v) { sheet_.number(row, col, v); }
    void value(lxw_row_t row, std::size_t col, const Json& v) {
        if (v.is_number())
            number(row, col, v.get<double>());
        else if (v.is_string())
            text(row, col, v.get<std::string>());
    }

  private:
    WorkbookSheet& sheet_;
    lxw_format* bold_;
    lxw_format* heading_;
};

// Wide enough for the header and the widest of the first rows; long reasons stay narrower.
std::vector<double> widths(const std::vector<std::string>& header,
                           const std::vector<std::vector<std::string>>& samples) {
    std::vector<double> w;
    // A long header wraps onto two lines (the estimate is generous: half of it is too wide).
    for (const auto& h : header) {
        const double full = text_width(h);
        w.push_back(std::max(6.0, full > 12 ? full * 0.45 : full));
    }
    for (const auto& row : samples)
        for (std::size_t c = 0; c < row.size() && c < w.size(); ++c)
            w[c] = std::max(w[c], std::min(40.0, text_width(row[c])));
    for (double& x : w) x += 2;
    return w;
}

// "部分计价，未含：磷矿粉" beside a partial cost; "成本未知，未计价：…" where nothing is priced.
std::string unpriced_text(const SummaryPlot& p) {
    if (p.unpriced.empty()) return "";
    return (p.cost_per_mu ? "部分计价，未含：" : "成本未知，未计价：") + name_list(p.unpriced);
}

// A location that is neither a text nor a number leaves its cell empty.
constexpr ValueTextStyle kLocationCell{.json_non_finite = true, .texts_and_numbers_only = true};

// The sheets into the atomic writer's temporary file, then put in place.
SaveResult write_sheets(const FormulaSummary& s, const std::filesystem::path& file) {
    WorkbookFile workbook(file, true);
    lxw_workbook* book = workbook.book();
    if (!book) return workbook.finish();
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_format* heading = workbook_add_format(book);
    format_set_bold(heading);
    format_set_text_wrap(heading);
    format_set_align(heading, LXW_ALIGN_CENTER);
    format_set_align(heading, LXW_ALIGN_VERTICAL_CENTER);

    // 配方汇总: record, seven levels, yield, pH, organic matter, then per type its fertiliser's
    // name (organic manure has none) and amount, then the cost and a stopped plot's reason.
    const auto plot_header = summary_plot_header(s);
    std::vector<std::size_t> name_col, amount_col;
    std::size_t next = 11;
    for (const auto& c : s.columns) {
        name_col.push_back(c.named ? next++ : SIZE_MAX);
        amount_col.push_back(next++);
    }
    const std::size_t cost_col = next;
    // The cheapest choice's batch: the default cost and the saving after the cost, and a line
    // above the header naming the prices' day.
    const bool cheapest = s.cheapest.has_value();
    // Beside the cost, what it leaves out: a cost without them reads as the whole formula's.
    const std::size_t unpriced_col = cheapest ? cost_col + 3 : cost_col + 1;
    // Then the saved county blend, the plot's second scheme.
    const std::size_t blend_col = unpriced_col + (s.unpriced ? 1 : 0);
    const std::size_t topdress_col = blend_col + (s.blends ? 2 : 0);
    const std::size_t reason_col = topdress_col + (s.topdress ? 2 : 0);
    const lxw_row_t head = cheapest ? 2 : 1;
    SheetWriter plots(workbook, "配方汇总", bold, heading);
    {
        std::vector<std::vector<std::string>> samples;
        for (std::size_t r = 0; r < s.plots.size() && r < 200; ++r) {
            const SummaryPlot& p = s.plots[r];
            std::vector<std::string> row(plot_header.size());
            for (std::size_t l = 0; l < 7 && l < p.location.size(); ++l)
                row[1 + l] = value_text(p.location[l], kLocationCell);
            for (std::size_t c = 0; c < p.amounts.size(); ++c)
                if (p.amounts[c] && name_col[c] != SIZE_MAX) row[name_col[c]] = p.amounts[c]->name;
            if (s.unpriced) row[unpriced_col] = unpriced_text(p);
            if (p.blend) row[blend_col] = p.blend->配方;
            if (p.blend) row[topdress_col] = p.blend->追肥;
            row[reason_col] = p.reason;
            samples.push_back(std::move(row));
        }
        plots.layout(widths(plot_header, samples), head, 8);  // 记录 and the seven levels
    }
    if (cheapest) plots.text(0, 0, summary_cheapest_note(s), bold);
    plots.header(plot_header, head - 1);
    lxw_row_t r = head;
    for (const auto& p : s.plots) {
        plots.number(r, 0, static_cast<double>(p.record));
        for (std::size_t l = 0; l < p.location.size() && l < 7; ++l)
            plots.value(r, 1 + l, p.location[l]);
        plots.value(r, 8, p.目标产量);
        plots.value(r, 9, p.pH);
        plots.value(r, 10, p.有机质);
        for (std::size_t c = 0; c < p.amounts.size() && c < s.columns.size(); ++c) {
            if (!p.amounts[c]) continue;
            if (name_col[c] != SIZE_MAX) plots.text(r, name_col[c], p.amounts[c]->name);
            plots.number(r, amount_col[c], p.amounts[c]->per_mu);
        }
        if (p.cost_per_mu) plots.number(r, cost_col, *p.cost_per_mu);
        if (p.default_cost_per_mu) plots.number(r, cost_col + 1, *p.default_cost_per_mu);
        if (p.saving_per_mu) plots.number(r, cost_col + 2, *p.saving_per_mu);
        if (s.unpriced) plots.text(r, unpriced_col, unpriced_text(p));
        if (p.blend) {
            plots.text(r, blend_col, p.blend->配方);
            plots.number(r, blend_col + 1, p.blend->用量);
            if (!p.blend->追肥.empty()) {
                plots.text(r, topdress_col, p.blend->追肥);
                plots.number(r, topdress_col + 1, p.blend->追肥用量);
            }
        }
        plots.text(r, reason_col, p.reason);
        ++r;
    }

    // 肥料用量
    const auto use_header = summary_use_header();
    SheetWriter uses(workbook, "肥料用量", bold, heading);
    {
        std::vector<std::vector<std::string>> samples;
        for (const auto& u : s.uses) samples.push_back({u.name, u.unit});
        uses.layout(widths(use_header, samples));
    }
    uses.header(use_header);
    r = 1;
    for (const auto& u : s.uses) {
        uses.text(r, 0, u.name);
        uses.text(r, 1, u.unit);
        uses.number(r, 2, static_cast<double>(u.plots));
        uses.number(r, 3, u.min);
        uses.number(r, 4, u.mean);
        uses.number(r, 5, u.max);
        if (u.price) uses.number(r, 6, *u.price);
        if (u.mean_cost) uses.number(r, 7, *u.mean_cost);
        ++r;
    }

    // 单价: the prices the choice was made by.
    std::optional<SheetWriter> price_sheet;
    if (cheapest) {
        const auto price_header = summary_price_header();
        price_sheet.emplace(workbook, "单价", bold, heading);
        std::vector<std::vector<std::string>> samples;
        for (const auto& p : s.cheapest->prices) samples.push_back({p.name, p.content_type});
        price_sheet->layout(widths(price_header, samples));
        price_sheet->header(price_header);
        r = 1;
        for (const auto& p : s.cheapest->prices) {
            price_sheet->text(r, 0, p.name);
            price_sheet->text(r, 1, p.content_type);
            if (p.price) price_sheet->number(r, 2, *p.price);
            price_sheet->text(r, 3, price_unit(p.content_type));
            ++r;
        }
    }

    return workbook.finish();
}

}  // namespace

std::vector<std::string> summary_plot_header(const FormulaSummary& summary) {
    std::vector<std::string> h{"记录"};
    for (const auto& level : location_levels()) h.push_back(level);
    h.insert(h.end(), {"目标产量(㎏/亩)", "pH", "有机质(g/kg)"});
    for (const auto& c : summary.columns) {
        if (c.named) h.push_back(c.type);
        h.push_back(c.type + "用量(" + c.unit + ")");
    }
    h.push_back("成本(元/亩)");
    if (summary.cheapest) h.insert(h.end(), {"默认选择成本(元/亩)", "节省(元/亩)"});
    if (summary.unpriced) h.push_back("成本未含（未计价）");
    if (summary.blends) h.insert(h.end(), {"配方肥（区域配方）", "配方肥用量(㎏/亩)"});
    if (summary.topdress) h.insert(h.end(), {"追肥", "追肥用量(㎏/亩)"});
    h.push_back("未生成配方的原因");
    return h;
}

std::vector<std::string> summary_price_header() {
    return {"肥料", "养分含量类型", "单价", "单位"};
}

std::string summary_cheapest_note(const FormulaSummary& summary) {
    if (!summary.cheapest) return "";
    return "各地块的肥料按 " + summary.cheapest->day +
           " 的单价选择最低成本（单价见“单价”表）；“节省”为比默认选择每亩少花的钱。";
}

std::vector<std::string> summary_use_header() {
    return {
        "肥料",           "用量单位",          "地块数",         "最小用量(每亩)", "平均用量(每亩)",
        "最大用量(每亩)", "单价(元/㎏或元/L)", "平均成本(元/亩)"};
}

SaveResult write_summary_workbook(const FormulaSummary& summary,
                                  const std::filesystem::path& file) {
    return write_sheets(summary, file);
}

}  // namespace sendrilo
