#include "ui/soil_overview_window.h"

#include <QBuffer>
#include <QComboBox>
#include <QGraphicsSimpleTextItem>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPdfWriter>
#include <QScrollBar>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QHorizontalStackedBarSeries>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>

#include "core/databank/file_write.h"
#include "core/databank/output_folder.h"
#include "core/model/location_match.h"
#include "core/model/number_text.h"
#include "core/presenters/critical_values.h"
#include "documents/formula_docx.h"
#include "documents/overview_workbook.h"
#include "ui/qt_text.h"
#include "ui/window_lifecycle.h"

namespace sendrilo {

namespace {

const QColor kGrade[] = {QColor(0x4C, 0xAF, 0x50), QColor(0xF0, 0xA0, 0x30),
                         QColor(0xD6, 0x45, 0x41)};
const QColor kBin(0x5B, 0x7D, 0xB1);

// The project's CJK font, so that pictures read the same on every desktop.
QFont chart_font(int point_size, bool bold = false) {
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setFamilies({"Noto Sans CJK SC", "微软雅黑", "WenQuanYi Micro Hei"});
    f.setPointSize(point_size);
    f.setBold(bold);
    return f;
}

QChart* new_chart() {
    auto* chart = new QChart;
    chart->setFont(chart_font(9));
    chart->setTitleFont(chart_font(11, true));
    chart->legend()->setFont(chart_font(9));
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setBackgroundRoundness(0);
    return chart;
}

QValueAxis* value_axis(const QString& title) {
    auto* axis = new QValueAxis;
    axis->setTitleText(title);
    axis->setLabelsFont(chart_font(8));
    axis->setTruncateLabels(false);
    return axis;
}

QAreaSeries* rectangle(QChart* chart, double x0, double x1, double height, const QColor& fill,
                       const QString& name) {
    auto* upper = new QLineSeries;
    upper->append(x0, height);
    upper->append(x1, height);
    auto* lower = new QLineSeries;
    lower->append(x0, 0);
    lower->append(x1, 0);
    auto* area = new QAreaSeries(upper, lower);
    area->setName(name);
    area->setBrush(fill);
    area->setPen(QPen(fill.darker(130), 1));
    chart->addSeries(area);
    return area;
}

}  // namespace

std::optional<std::filesystem::path>& overview_picture_folder() {
    static std::optional<std::filesystem::path> folder;
    return folder;
}

SoilOverviewWindow::SoilOverviewWindow(AppState& state, Dialogs& dialogs,
                                       const std::vector<std::string>& texts, QWidget* parent,
                                       int depth)
    : QWidget(parent, Qt::Window), state_(state), dialogs_(dialogs), where_(texts) {
    setAttribute(Qt::WA_DeleteOnClose);
    where_.resize(location_levels().size());
    depth = std::clamp(depth, 0, static_cast<int>(where_.size()));
    // The levels below `depth` match everything.
    std::vector<std::string> where = where_;
    for (std::size_t l = static_cast<std::size_t>(depth); l < where.size(); ++l) where[l].clear();
    // The same match as the location lists and the batch formula.
    const RecordTable* records = soil_records(state_);
    const auto positions = records ? matching_records(*records, where) : std::vector<std::size_t>{};
    plots_ = positions.size();
    overview_ = 土壤概况统计(state_.bank.content(), state_.current_crop, positions);
    sorted_ = by_deficiency(overview_);
    selection_ = location_choice_text(where);
    const QString title = q(overview_title(where, plots_));
    setWindowTitle(title);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    menubar_ = new QMenuBar(this);
    QAction* export_action = menubar_->addAction("导出图片");
    connect(export_action, &QAction::triggered, this, [this] { export_picture(); });
    outer->setMenuBar(menubar_);

    // The location fields usually hold a whole plot's location, and editing them edits that
    // record: the range widens the selection level by level without touching any record.
    auto* scope_row = new QHBoxLayout;
    scope_row->setContentsMargins(8, 4, 8, 0);
    auto* scope_label = new QLabel("范围", this);
    scope_label->setFont(chart_font(10));
    scope_ = new QComboBox(this);
    scope_->setFont(chart_font(10));
    for (int k = static_cast<int>(where_.size()); k >= 0; --k) {
        std::vector<std::string> upto(where_.begin(), where_.begin() + k);
        std::string text = k == 0 ? std::string("全部地块")
                                  : "到" + location_levels()[static_cast<std::size_t>(k - 1)] +
                                        "：" + location_choice_text(upto);
        scope_->addItem(q(text), k);
    }
    scope_->setCurrentIndex(static_cast<int>(where_.size()) - depth);
    connect(scope_, &QComboBox::activated, this, [this](int index) {
        const int k = scope_->itemData(index).toInt();
        auto* next = new SoilOverviewWindow(state_, dialogs_, where_, parentWidget(), k);
        next->setGeometry(geometry());
        next->setWindowState(windowState());
        next->show();
        close();
    });
    scope_row->addWidget(scope_label);
    scope_row->addWidget(scope_, 1);
    outer->addLayout(scope_row);

    view_ = new QWidget(this);
    view_->setAutoFillBackground(true);
    QPalette pal = view_->palette();
    pal.setColor(QPalette::Window, Qt::white);
    view_->setPalette(pal);
    auto* layout = new QVBoxLayout(view_);
    layout->setContentsMargins(8, 6, 8, 6);
    auto* heading = new QLabel(title, view_);
    heading->setFont(chart_font(12, true));
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    outer->addWidget(view_);

    if (plots_ == 0) {
        auto* none =
            new QLabel(where == std::vector<std::string>(where.size()) ? "数据库中没有土壤记录。"
                                                                       : "没有符合地点条件的地块。",
                       view_);
        none->setFont(chart_font(12));
        none->setAlignment(Qt::AlignCenter);
        layout->addWidget(none, 1);
        export_action->setEnabled(false);
        resize(1000, 600);
        return;
    }

    // The two charts side by side over the table: the window's width is what it has most of.
    auto* splitter = new QSplitter(Qt::Vertical, view_);
    splitter->setChildrenCollapsible(false);
    layout->addWidget(splitter, 1);
    auto* charts = new QSplitter(Qt::Horizontal, splitter);
    charts->setChildrenCollapsible(false);

    bar_view_ = new QChartView(new_chart(), charts);
    bar_view_->setRenderHint(QPainter::Antialiasing);
    bar_view_->setMinimumSize(300, 260);
    histogram_view_ = new QChartView(new_chart(), charts);
    histogram_view_->setRenderHint(QPainter::Antialiasing);
    histogram_view_->setMinimumSize(300, 260);

    table_ = new QTableWidget(static_cast<int>(overview_.size()),
                              static_cast<int>(overview_columns().size()), splitter);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->verticalHeader()->setVisible(false);
    table_->setFont(chart_font(9));
    table_->horizontalHeader()->setFont(chart_font(9, true));
    table_->verticalHeader()->setDefaultSectionSize(QFontMetrics(chart_font(9)).height() + 4);
    QStringList heads;
    for (const auto& c : overview_columns()) heads << q(c);
    table_->setHorizontalHeaderLabels(heads);
    for (std::size_t r = 0; r < overview_.size(); ++r) {
        const auto row = overview_row(overview_[r]);
        for (std::size_t c = 0; c < row.size(); ++c) {
            auto* item = new QTableWidgetItem(q(row[c]));
            item->setTextAlignment(c == 0 ? Qt::AlignLeft | Qt::AlignVCenter
                                          : Qt::AlignRight | Qt::AlignVCenter);
            if (c + 1 == row.size() && overview_[r].比例)
                item->setForeground(kGrade[deficiency_level(*overview_[r].比例)].darker(120));
            table_->setItem(static_cast<int>(r), static_cast<int>(c), item);
        }
    }
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    connect(table_, &QTableWidget::cellClicked, this, [this](int row, int) {
        show_histogram(overview_[static_cast<std::size_t>(row)].名称);
    });
    // The arrow keys move the selection: the histogram follows it.
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!current.isValid()) return;
                const auto& name = overview_[static_cast<std::size_t>(current.row())].名称;
                if (name != shown_) show_histogram(name);
            });
    table_->setMinimumHeight(120);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({380, 160});
    charts->setSizes({520, 480});

    build_bar_chart();
    // The shortest first; without critical values, the first value that has any.
    std::string first;
    if (!sorted_.empty()) first = sorted_.front()->名称;
    for (const auto& v : overview_)
        if (first.empty() && v.valued() > 0) first = v.名称;
    show_histogram(first);
    resize(1000, 600);
}

void SoilOverviewWindow::build_bar_chart() {
    QChart* chart = bar_view_->chart();
    if (sorted_.empty()) {
        chart->setTitle("本作物没有临界值，或所选地块都没有这些养分的数值");
        return;
    }
    chart->setTitle("低于临界值的地块比例（点击条形看分布）");
    auto* series = new QHorizontalStackedBarSeries;
    const char* names[] = {"低于 20%", "20%～50%", "高于 50%"};
    QBarSet* sets[3];
    for (int g = 0; g < 3; ++g) {
        sets[g] = new QBarSet(names[g]);
        sets[g]->setColor(kGrade[g]);
        sets[g]->setBorderColor(kGrade[g].darker(120));
        series->append(sets[g]);
    }
    // Categories run upwards: the most short goes last so that it is drawn on top.
    QStringList categories;
    for (auto it = sorted_.rbegin(); it != sorted_.rend(); ++it) {
        const auto* v = *it;
        categories << q(v->名称);
        const int grade = deficiency_level(*v->比例);
        for (int g = 0; g < 3; ++g) sets[g]->append(g == grade ? *v->比例 * 100 : 0.0);
    }
    series->setBarWidth(0.7);
    chart->addSeries(series);
    auto* y = new QBarCategoryAxis;
    y->append(categories);
    y->setLabelsFont(chart_font(8));
    y->setTruncateLabels(false);
    auto* x = value_axis("");
    x->setRange(0, 100);
    x->setLabelFormat("%d%%");
    x->setTickCount(11);
    chart->addAxis(y, Qt::AlignLeft);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(y);
    series->attachAxis(x);
    // The colours explain themselves beside the labels; the room goes to the bars.
    chart->legend()->setVisible(false);
    connect(series, &QHorizontalStackedBarSeries::clicked, this, [this](int index, QBarSet*) {
        const auto n = static_cast<int>(sorted_.size());
        if (index >= 0 && index < n)
            show_histogram(sorted_[static_cast<std::size_t>(n - 1 - index)]->名称);
    });
    for (std::size_t i = 0; i < sorted_.size(); ++i) {
        auto* label = new QGraphicsSimpleTextItem(chart);
        label->setFont(chart_font(8));
        label->setZValue(100);  // above the bars, which a long bar's label sits on
        label->setText(q(deficiency_label(*sorted_[i]) + "  " + share_text(sorted_[i]->比例)));
        bar_labels_.push_back(label);
    }
    connect(chart, &QChart::plotAreaChanged, this, [this] { place_bar_labels(); });
}

void SoilOverviewWindow::place_bar_labels() {
    if (!bar_view_ || sorted_.empty()) return;
    QChart* chart = bar_view_->chart();
    auto series = chart->series();
    if (series.isEmpty()) return;
    const auto n = static_cast<double>(sorted_.size());
    for (std::size_t i = 0; i < sorted_.size(); ++i) {
        const double share = *sorted_[i]->比例 * 100;
        const double cat = n - 1 - static_cast<double>(i);
        QPointF end = chart->mapToPosition(QPointF(share, cat), series.front());
        auto* label = bar_labels_[i];
        const QRectF box = label->boundingRect();
        // Long bars carry their label inside, in white; short ones just past their end.
        const bool inside = end.x() + 6 + box.width() > chart->plotArea().right();
        label->setBrush(inside ? QBrush(Qt::white) : QBrush(Qt::black));
        label->setPos(inside ? end.x() - 6 - box.width() : end.x() + 6, end.y() - box.height() / 2);
    }
}

QRect SoilOverviewWindow::bar_rect(const std::string& name) const {
    if (!bar_view_) return {};
    QChart* chart = bar_view_->chart();
    auto series = chart->series();
    if (series.isEmpty()) return {};
    const auto n = static_cast<double>(sorted_.size());
    for (std::size_t i = 0; i < sorted_.size(); ++i) {
        if (sorted_[i]->名称 != name) continue;
        const double cat = n - 1 - static_cast<double>(i);
        QPointF a = chart->mapToPosition(QPointF(0, cat - 0.35), series.front());
        QPointF b =
            chart->mapToPosition(QPointF(*sorted_[i]->比例 * 100, cat + 0.35), series.front());
        QPointF sa = chart->mapToScene(a), sb = chart->mapToScene(b);
        return QRect(bar_view_->mapFromScene(sa), bar_view_->mapFromScene(sb)).normalized();
    }
    return {};
}

void SoilOverviewWindow::show_histogram(const std::string& name) {
    if (!histogram_view_) return;
    const SoilValueOverview* v = nullptr;
    for (const auto& o : overview_)
        if (o.名称 == name) v = &o;
    // A fresh chart each time: axes taken out of a chart leave their drawing behind a while.
    QChart* old = histogram_view_->chart();
    QChart* chart = new_chart();
    histogram_view_->setChart(chart);
    delete old;
    shown_.clear();
    if (!v || v->分布.empty()) {
        chart->setTitle(v ? q(v->名称 + "：所选地块都没有数值") : QString());
        return;
    }
    shown_ = v->名称;
    if (table_) table_->selectRow(static_cast<int>(v - overview_.data()));

    // The x range holds every bin and the critical value, with a little room on both sides.
    double lo = v->分布.front().from, hi = v->分布.back().to;
    if (v->临界值) {
        lo = std::min(lo, *v->临界值);
        hi = std::max(hi, *v->临界值);
    }
    if (hi <= lo) {
        const double pad = std::max(std::fabs(lo) * 0.1, 0.5);
        lo -= pad;
        hi += pad;
    }
    const double margin = (hi - lo) * 0.03;
    // Soil values are never negative: the axis need not start below 0.
    lo = lo >= 0 ? std::max(0.0, lo - margin) : lo - margin;
    hi += margin;
    std::size_t top = 1;
    for (const auto& b : v->分布) top = std::max(top, b.count);
    // Counts are whole: small ones get a tick per plot, larger ones round steps.
    const double ymax = top <= 8 ? static_cast<double>(top + 1) : static_cast<double>(top) * 1.1;

    auto* x = value_axis(q(v->单位.empty() ? v->名称 : v->名称 + "（" + v->单位 + "）"));
    x->setRange(lo, hi);
    x->setTickCount(9);
    x->applyNiceNumbers();
    auto* y = value_axis("地块数");
    y->setRange(0, ymax);
    if (top <= 8)
        y->setTickCount(static_cast<int>(top) + 2);
    else
        y->applyNiceNumbers();
    y->setLabelFormat("%d");
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    std::vector<QAbstractSeries*> added;

    // pH: the bands behind the bars.
    const QColor band_colours[] = {QColor(0xE5, 0x73, 0x73), QColor(0xFF, 0xB7, 0x4D),
                                   QColor(0x81, 0xC7, 0x84), QColor(0x64, 0xB5, 0xF6),
                                   QColor(0x95, 0x75, 0xCD)};
    for (std::size_t b = 0; b < v->酸碱度.size(); ++b) {
        const auto& band = v->酸碱度[b];
        const double from = std::max(band.from, x->min()), to = std::min(band.to, x->max());
        if (from >= to) continue;
        QColor c = band_colours[b % 5];
        c.setAlpha(70);
        added.push_back(rectangle(chart, from, to, y->max(), c,
                                  q(band.名称 + " " + std::to_string(band.count))));
    }
    const double point_width = (hi - lo) / 40;
    bool first_bin = true;
    for (const auto& b : v->分布) {
        double from = b.from, to = b.to;
        if (to <= from) {
            from -= point_width / 2;
            to += point_width / 2;
        }
        auto* area = rectangle(chart, from, to, static_cast<double>(b.count), kBin,
                               first_bin ? "地块数" : "");
        first_bin = false;
        added.push_back(area);
    }
    if (v->临界值) {
        auto* line = new QLineSeries;
        line->append(*v->临界值, 0);
        line->append(*v->临界值, y->max());
        QPen pen(kGrade[2], 2.5, Qt::DashLine);
        line->setPen(pen);
        line->setName(q("临界值 " + number_text(*v->临界值)));
        chart->addSeries(line);
        added.push_back(line);
    }
    for (auto* s : added) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
    // One legend entry for the bars, one per band, one for the line.
    const auto markers = chart->legend()->markers();
    for (auto* m : markers)
        if (m->label().isEmpty()) m->setVisible(false);
    chart->legend()->setAlignment(Qt::AlignBottom);

    std::string title = v->名称 + "的分布（" + std::to_string(v->valued()) + " 个地块有值";
    if (v->缺失) title += "，缺失 " + std::to_string(v->缺失);
    title += "）";
    chart->setTitle(q(title));
}

std::string SoilOverviewWindow::file_stem() const {
    return "土壤概况(" + selection_ + ")";
}

int SoilOverviewWindow::table_height() const {
    return table_->horizontalHeader()->height() + table_->verticalHeader()->length() +
           2 * table_->frameWidth();
}

QSize SoilOverviewWindow::picture_size() const {
    if (!table_) return view_->size();
    const int top = table_->mapTo(view_, QPoint(0, 0)).y();
    return QSize(view_->width(), std::max(view_->height(), top + table_height() + 6));
}

void SoilOverviewWindow::paint_picture(QPainter& p) {
    if (!table_) {
        view_->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
        return;
    }
    // The view down to the table as on screen, then the table drawn tall enough for every row.
    const QPoint at = table_->mapTo(view_, QPoint(0, 0));
    view_->render(&p, QPoint(), QRegion(0, 0, view_->width(), at.y()), QWidget::DrawChildren);
    const QSize on_screen = table_->size();
    const int scrolled = table_->verticalScrollBar()->value();
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->resize(on_screen.width(), table_height());
    table_->verticalScrollBar()->setValue(0);
    table_->render(&p, at);
    table_->resize(on_screen);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table_->verticalScrollBar()->setValue(scrolled);
}

std::optional<std::string> SoilOverviewWindow::export_pictures(
    const std::filesystem::path& folder) {
    // PNG: the view as it stands on screen with every row of the table, at twice its size for a
    // sharp print.
    const qreal scale = 2;
    const QSize size = picture_size();
    QImage image(size * scale, QImage::Format_ARGB32);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        paint_picture(p);
    }
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG")) return "无法生成 PNG 图片";
    }
    const auto png_path = folder / utf8_path(file_stem() + ".png");
    if (SaveResult r = write_file_atomic(png_path, std::string_view(png.constData(), png.size()));
        !r)
        return r.reason;

    // PDF: one A4 landscape page, the view scaled to fit, drawn as vectors.
    QByteArray pdf;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Landscape);
        writer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
        writer.setResolution(300);
        writer.setTitle(q(file_stem()));
        writer.setCreator(q(state_.app_name));
        QPainter p(&writer);
        const QRect page = writer.pageLayout().paintRectPixels(writer.resolution());
        const double s =
            std::min(double(page.width()) / size.width(), double(page.height()) / size.height());
        p.translate((page.width() - size.width() * s) / 2, 0);
        p.scale(s, s);
        paint_picture(p);
    }
    const auto pdf_path = folder / utf8_path(file_stem() + ".pdf");
    if (SaveResult r = write_file_atomic(pdf_path, std::string_view(pdf.constData(), pdf.size()));
        !r)
        return r.reason;
    return std::nullopt;
}

void SoilOverviewWindow::export_picture() {
    auto& folder = overview_picture_folder();
    if (!folder) {
        auto chosen = dialogs_.choose_folder("选择保存图片的文件夹", output_folder_start(state_));
        if (!chosen) return;
        folder = *chosen;
    }
    if (auto failure = export_pictures(*folder)) {
        dialogs_.error("错误", "图片未能保存：" + *failure);
        return;
    }
    dialogs_.information("提醒",
                         "已保存 " + file_stem() + ".png 和 .pdf 到文件夹\n" + folder->string());
}

SoilOverviewWindow* open_soil_overview(QWidget& work_window, AppState& state, Dialogs& dialogs,
                                       const std::vector<std::string>& where) {
    // One at a time: a new overview, for the texts as they stand now, replaces the old one.
    for (auto* old : work_window.findChildren<SoilOverviewWindow*>(Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    auto* w = new SoilOverviewWindow(state, dialogs, where, &work_window, overview_depth(where));
    // Centred on the work window, never larger than the screen.
    if (place_window(*w, w->size(), &work_window))
        w->showMaximized();
    else
        w->show();
    return w;
}

}  // namespace sendrilo
