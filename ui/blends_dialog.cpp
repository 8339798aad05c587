/*
 * Designs a few compound blends for a chosen set of plots, shows how well they fit, and saves the
 * design to the data bank or writes it to a workbook. start() checks the settings and hands the
 * calculation to a worker thread; a timer polls the shared Run for progress, and finished() joins
 * the thread and turns its result into report_. The worker touches only the Run, its own copies
 * and the bank, never a widget. plots_ and report_ belong together: the table, the histogram and
 * the workbook read both. Saving and exporting work from the finished report, not from the
 * settings as they stand in the form.
 */
#include "ui/blends_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>

#include "core/databank/output_folder.h"
#include "core/formula/blend_recipe.h"
#include "core/formula/formula_request.h"
#include "core/model/number_text.h"
#include "documents/blend_workbook.h"
#include "ui/qt_text.h"

namespace sendrilo {

namespace {

constexpr const char* kTitle = "区域配方";
// Both the first entry of the topdressing box and the text start() compares with to leave
// topdressing out.
const QString kNoTopdress = QStringLiteral("不追肥");

// The grades typed: "13-15-17，15-10-20" (commas, full-width commas, blanks or 、 between).
std::optional<std::vector<BlendGrade>> read_grades(const std::string& text, std::string* bad) {
    // "13-15-17，15-10-20" gives two grades. Empty text gives an empty list, which is valid;
    // nullopt means a part that is no grade, with that part put in `*bad`, so `bad` must not be
    // null.
    std::vector<BlendGrade> out;
    std::string part;
    auto flush = [&]() {
        // Nothing gathered is no error, so "， " between two grades or a separator at the end does
        // no harm.
        if (part.empty()) return true;
        auto g = read_grade(part);
        if (!g) {
            *bad = part;
            return false;
        }
        out.push_back(*g);
        part.clear();
        return true;
    };
    for (std::size_t i = 0; i < text.size();) {
        bool separator = false;
        // Separators are compared as whole UTF-8 strings, since the full-width ones take several
        // bytes. Other text is gathered byte by byte; a separator cannot match in the middle of
        // another character.
        for (std::string_view s : {",", "，", "、", " ", "　", ";", "；"})
            if (std::string_view(text).substr(i, s.size()) == s) {
                if (!flush()) return std::nullopt;
                i += s.size();
                separator = true;
                break;
            }
        if (!separator) part += text[i++];
    }
    // The last grade has no separator after it.
    if (!flush()) return std::nullopt;
    return out;
}

// The families are named in order of preference, so that the Chinese chart texts find a font on
// different systems.
QFont chart_font(int point_size, bool bold = false) {
    QFont f;
    f.setFamilies({"Noto Sans CJK SC", "微软雅黑", "WenQuanYi Micro Hei"});
    f.setPointSize(point_size);
    f.setBold(bold);
    return f;
}

QString number_cell(double v, int decimals) {
    return q(number_text(round_to(v, decimals)));
}

}  // namespace

BlendsDialog::BlendsDialog(AppState& state, Dialogs& dialogs, std::vector<LocationScope> scopes,
                           std::size_t preselected, PlotRequest request_for, QWidget* parent)
    : QDialog(parent), state_(state), dialogs_(dialogs), scopes_(std::move(scopes)),
      request_for_(std::move(request_for)) {
    setWindowTitle(QString::fromUtf8(kTitle));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    scope_ = new QComboBox;
    for (const LocationScope& s : scopes_) scope_->addItem(q(s.label));
    // Set before the signal is connected further down, so this does not run scope_picked() while
    // the name and range fields do not exist yet.
    scope_->setCurrentIndex(static_cast<int>(std::min(preselected, scopes_.size() - 1)));
    form->addRow("地块：", scope_);

    auto* limits = new QHBoxLayout;
    k_ = new QSpinBox;
    k_->setRange(1, kMaxGrades);
    k_->setValue(4);
    limits->addWidget(k_);
    limits->addWidget(new QLabel("  总养分(%)："));
    // The two boxes do not limit each other; start() passes both values to blend_settings_error()
    // before a design begins.
    total_min_ = new QSpinBox;
    total_min_->setRange(kMinDeclared, 100);
    total_min_->setValue(25);
    total_max_ = new QSpinBox;
    total_max_->setRange(kMinDeclared, 100);
    total_max_->setValue(45);
    limits->addWidget(total_min_);
    limits->addWidget(new QLabel("至"));
    limits->addWidget(total_max_);
    limits->addStretch(1);
    form->addRow("配方个数：", limits);

    fixed_ = new QLineEdit;
    fixed_->setPlaceholderText("如 13-15-17（省推荐配方、本地厂家已有的配方），多个用逗号分开");
    form->addRow("固定配方：", fixed_);

    auto* top = new QHBoxLayout;
    topdress_ = new QComboBox;
    topdress_->setEditable(true);
    topdress_->addItem(kNoTopdress);
    // Offered only when the bank's percentage catalogue exists and holds it. The box is editable,
    // so other fertilisers or a ratio can be typed.
    if (const Json* c = state_.bank.catalogue("百分比(%)"); c && c->contains("尿素"))
        topdress_->addItem("尿素");
    topdress_->setToolTip("肥料数据库中的肥料，或输入 N-P₂O₅-K₂O 配比（如 20-0-10）");
    top->addWidget(topdress_, 1);
    chloride_free_ = new QCheckBox("无氯（只用不含氯的钾肥）");
    // Only a starting value taken from the current crop; the user may change it.
    chloride_free_->setChecked(chloride_sensitive(state_.current_crop));
    top->addWidget(chloride_free_);
    form->addRow("开花下针期追肥：", top);

    name_ = new QLineEdit;
    where_ = new QLineEdit;
    where_->setToolTip("保存后，范围内地块的配方文档列出配方肥方案，如 县=正阳县");
    form->addRow("名称：", name_);
    form->addRow("范围：", where_);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout;
    design_ = new QPushButton("设计");
    cancel_ = new QPushButton("取消设计");
    cancel_->setEnabled(false);
    save_ = new QPushButton("保存");
    export_ = new QPushButton("导出");
    save_->setEnabled(false);
    export_->setEnabled(false);
    auto* close = new QPushButton("关闭");
    for (QPushButton* b : {design_, cancel_, save_, export_, close}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    // Position 4 is just before the close button, which is thereby pushed to the right edge.
    buttons->insertStretch(4, 1);
    progress_ = new QProgressBar;
    progress_->setRange(0, 100);
    progress_->setValue(0);
    layout->addLayout(buttons);
    layout->addWidget(progress_);

    // The seven columns must keep the order of `cells` in show_report().
    grades_ = new QTableWidget(0, 7);
    grades_->setHorizontalHeaderLabels(
        {"配方", "地块数", "面积(亩)", "吨", "平均用量(公斤/亩)", "追肥(吨)", "超量(%)"});
    grades_->verticalHeader()->hide();
    grades_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grades_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grades_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    grades_->horizontalHeader()->setStretchLastSection(true);
    summary_ = new QLabel;
    summary_->setWordWrap(true);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* results = new QHBoxLayout;
    results->addWidget(grades_, 3);
    auto* chart = new QChart;
    chart->setFont(chart_font(9));
    chart->setTitleFont(chart_font(10, true));
    chart->setTitle("地块超量分布");
    chart->legend()->hide();
    chart->setMargins(QMargins(2, 2, 2, 2));
    chart->setBackgroundRoundness(0);
    histogram_ = new QChartView(chart);
    histogram_->setRenderHint(QPainter::Antialiasing);
    histogram_->setMinimumSize(240, 200);
    results->addWidget(histogram_, 2);
    layout->addLayout(results, 1);
    layout->addWidget(summary_);

    timer_ = new QTimer(this);
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, [this] { poll(); });
    connect(scope_, &QComboBox::currentIndexChanged, this, [this] { scope_picked(); });
    connect(design_, &QPushButton::clicked, this, [this] { start(); });
    // Only raises the flag: the worker sees it at its next progress call, and poll() then ends the
    // run. Without a run there is nothing to cancel.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (run_) run_->cancel = true;
    });
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    connect(export_, &QPushButton::clicked, this, [this] { write_workbook(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Fills the name and range for the scope already selected, once all the fields exist.
    scope_picked();
}

// A std::thread still joinable when destroyed ends the program, and the worker reads the bank
// through a pointer. So it is told to stop and waited for, which lasts until its next progress
// call.
BlendsDialog::~BlendsDialog() {
    if (run_) run_->cancel = true;
    if (worker_.joinable()) worker_.join();
}

// Proposes a range and a name for the selected plots. It replaces what was typed in both fields,
// each time another scope is picked.
void BlendsDialog::scope_picked() {
    const auto i = static_cast<std::size_t>(std::max(0, scope_->currentIndex()));
    if (i >= scopes_.size()) return;
    const std::string where = common_scope(state_.bank.content(), scopes_[i].positions);
    where_->setText(q(where));
    // The name takes the last place in the range: "县=正阳县" gives "正阳县区域配方" and the date. Without a
    // "=", rfind() returns npos and npos + 1 wraps to 0, so the whole text is kept.
    name_->setText(q((where.empty() ? std::string("全部地块") : where.substr(where.rfind('=') + 1)) +
                     "区域配方" + blend_date_today()));
}

void BlendsDialog::start() {
    // The thread stays joinable until finished() joins it, so this means a run is under way.
    if (worker_.joinable()) return;
    BlendSettings s;
    s.k = k_->value();
    s.total_min = total_min_->value();
    s.total_max = total_max_->value();
    std::string bad;
    auto fixed = read_grades(fixed_->text().toStdString(), &bad);
    if (!fixed) {
        dialogs_.warning(kTitle, "固定配方“" + bad + "”须为 N-P₂O₅-K₂O 的整数配比，如 13-15-17。");
        return;
    }
    s.fixed = *fixed;
    const std::string top = std::string(trim_blanks(topdress_->currentText().toStdString()));
    // An empty box counts as no topdressing, like the fixed entry; s.topdress then stays unset.
    if (!top.empty() && q(top) != kNoTopdress) {
        std::string why;
        s.topdress = topdress_of(state_.bank.content(), top, &why);
        if (!s.topdress) {
            dialogs_.warning(kTitle, why + "。");
            return;
        }
    }
    s.chloride_free = chloride_free_->isChecked();
    if (std::string why = blend_settings_error(s); !why.empty()) {
        dialogs_.warning(kTitle, why + "。");
        return;
    }
    const auto i = static_cast<std::size_t>(std::max(0, scope_->currentIndex()));
    const std::vector<std::size_t> positions = i < scopes_.size() ? scopes_[i].positions : std::vector<std::size_t>{};
    // A fresh Run for each design, so an earlier cancellation cannot stop this one. The worker
    // holds its own reference, which keeps the Run alive whatever happens to run_.
    run_ = std::make_shared<Run>();
    auto run = run_;
    const BankContent* bank = &state_.bank.content();
    PlotRequest request = request_for_;
    // The dialog is modal: the data bank does not change while the worker reads it.
    worker_ = std::thread([run, bank, request, positions, s] {
        run->plots = blend_plot_needs(*bank, positions, request, [&](std::size_t done, std::size_t total) {
            // Gathering the plots' needs fills the first fifth of the bar: 30 of 60 plots give 0.2
            // × 0.5 = 0.1, shown as 10. The max() avoids dividing by zero when there are no plots.
            run->done = 0.2 * static_cast<double>(done) / static_cast<double>(std::max<std::size_t>(total, 1));
            return !run->cancel.load();
        });
        // Nothing to design after a cancellation or when no plot could be worked out; finished()
        // tells these cases apart.
        if (!run->plots.cancelled && !run->plots.plots.empty())
            run->result = design_blends(run->plots.plots, s, [&](double d) {
                // The design fills the remaining four fifths: halfway through it stands at 0.2 +
                // 0.4 = 0.6.
                run->done = 0.2 + 0.8 * d;
                return !run->cancel.load();
            });
        // Must stay the last thing the worker does: poll() takes it as the sign that the plots and
        // the result are complete.
        run->over = true;
    });
    design_->setEnabled(false);
    cancel_->setEnabled(true);
    save_->setEnabled(false);
    export_->setEnabled(false);
    progress_->setValue(0);
    timer_->start();
}

// Runs on the window's thread every 100 ms while a design is under way.
void BlendsDialog::poll() {
    if (!run_) return;
    progress_->setValue(static_cast<int>(std::lround(100 * run_->done.load())));
    if (run_->over) finished();
}

// Takes over the worker's outcome. The timer is stopped and run_ emptied before any message opens,
// because a message box runs the event loop and poll() must not come back here. The plots and the
// result are read only after the join.
void BlendsDialog::finished() {
    timer_->stop();
    worker_.join();
    std::shared_ptr<Run> run = std::move(run_);
    design_->setEnabled(true);
    cancel_->setEnabled(false);
    // An earlier report and its table stay as they are; only the summary and the progress bar
    // change.
    if (run->plots.cancelled || run->result.cancelled) {
        progress_->setValue(0);
        summary_->setText("已取消设计。");
        return;
    }
    progress_->setValue(100);
    if (run->plots.plots.empty()) {
        // An earlier report would not belong to these plots, so it is cleared before the warning
        // appears. The warning gives the reason of the first plot left out, as an example for the
        // rest.
        report_.reset();
        show_report();
        const std::string why = run->plots.left_out.empty() ? "没有地块" : run->plots.left_out.front().second;
        dialogs_.warning(kTitle, "所选地块都无法计算需肥量：" + why);
        return;
    }
    // Moved first, because the report is built against plots_ and is later shown and exported with
    // it.
    plots_ = std::move(run->plots);
    report_ = blend_report(run->result, plots_);
    show_report();
    save_->setEnabled(true);
    export_->setEnabled(true);
}

// Rebuilds the table, summary and histogram from report_ and plots_. The old rows, series and axes
// are taken away first, so that results do not pile up; without a report everything stays blank.
void BlendsDialog::show_report() {
    grades_->setRowCount(0);
    QChart* chart = histogram_->chart();
    chart->removeAllSeries();
    for (QAbstractAxis* a : chart->axes()) chart->removeAxis(a);
    if (!report_) {
        summary_->clear();
        return;
    }
    const BlendResult& r = report_->result;
    for (const GradeSummary& g : report_->grades) {
        const int row = grades_->rowCount();
        grades_->insertRow(row);
        const QString cells[] = {q(grade_text(g.grade, true)), q(number_text(static_cast<long long>(g.plots))),
                                 number_cell(g.area, 1), number_cell(g.tonnes, 1),
                                 number_cell(g.mean_rate, 1), number_cell(g.topdress_tonnes, 1),
                                 number_cell(g.need > 0 ? 100 * g.excess / g.need : 0, 1)};
        // The last column is the excess as a share of the need: 30 over a need of 200 gives 15. A
        // need of zero shows 0 instead of dividing by it.
        for (int c = 0; c < 7; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setTextAlignment(c == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
            grades_->setItem(row, c, item);
        }
    }
    summary_->setText(q(blend_report_text(*report_, plots_)));

    // The plots' excess as a share of their need, in steps of 5 %, the last step open.
    constexpr int kBins = 10;
    std::vector<double> count(kBins, 0);
    // Assignment p belongs to plot p, so plots_ must be the set the design was made from.
    for (std::size_t p = 0; p < plots_.plots.size() && p < r.assignments.size(); ++p) {
        const BlendAssignment& a = r.assignments[p];
        const double need = plots_.plots[p].need.total();
        // A negative grade marks a plot without a blend; it is not counted.
        if (a.grade < 0) continue;
        const double share = need > 0 ? 100 * a.excess / need : 0;
        // An excess of 12.3 % gives 12.3 / 5 = 2.46, so bin 2, labelled "10-15". An excess of 130
        // % would give 26 and is held to bin 9, "≥45".
        count[static_cast<std::size_t>(std::clamp(static_cast<int>(share / 5), 0, kBins - 1))] += 1;
    }
    auto* set = new QBarSet("地块数");
    QStringList labels;
    double top = 0;
    for (int b = 0; b < kBins; ++b) {
        *set << count[static_cast<std::size_t>(b)];
        top = std::max(top, count[static_cast<std::size_t>(b)]);
        labels << (b == kBins - 1 ? QStringLiteral("≥%1").arg(5 * b) : QStringLiteral("%1-%2").arg(5 * b).arg(5 * b + 5));
    }
    auto* series = new QBarSeries;
    series->append(set);
    series->setBarWidth(0.95);
    chart->addSeries(series);
    auto* x = new QBarCategoryAxis;
    x->append(labels);
    x->setTitleText("超量（占需要的 %）");
    x->setLabelsFont(chart_font(7));
    x->setTitleFont(chart_font(8));
    x->setTruncateLabels(false);
    x->setLabelsAngle(-45);
    auto* y = new QValueAxis;
    // A tenth of room above the tallest bar, and at least 1, so the axis keeps a height when no
    // plot was counted.
    y->setRange(0, std::max(1.0, top * 1.1));
    y->applyNiceNumbers();
    y->setLabelFormat("%d");
    y->setTitleText("地块数");
    y->setLabelsFont(chart_font(8));
    y->setTitleFont(chart_font(8));
    // The series and both axes must be in the chart before they can be attached to each other.
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
}

void BlendsDialog::save() {
    if (!report_) return;
    const std::string name(trim_blanks(name_->text().toStdString()));
    if (name.empty()) {
        dialogs_.warning(kTitle, "请填写名称后再保存。");
        return;
    }
    const std::string where(trim_blanks(where_->text().toStdString()));
    if (!scope_valid(where)) {
        dialogs_.warning(kTitle, "范围“" + where + "”须为 级别=地名，多个用逗号分开，如 县=正阳县。");
        return;
    }
    // A copy, so the report stays as designed and can be saved again under another name.
    BlendDesign d = report_->result.design;
    d.name = name;
    d.date = blend_date_today();
    d.scope = where;
    state_.bank.save_blend_design(blend_design_json(d));
    // The undo step is closed at once instead of when the program next waits for input, and then
    // gets a name that tells which design was saved.
    state_.bank.settle();
    state_.bank.name_step("保存区域配方 " + name);
    dialogs_.information(kTitle, "已保存区域配方“" + name + "”（" + d.date + "，" +
                                     (where.empty() ? std::string("全部地块") : where) +
                                     "）：范围内地块的配方文档将列出配方肥方案。");
}

// A folder dialog that is cancelled ends this without a message. The folder is remembered before
// writing, so it is offered again even if the write fails.
void BlendsDialog::write_workbook() {
    if (!report_) return;
    auto folder = dialogs_.choose_folder("选择保存配方表的文件夹", output_folder_start(state_));
    if (!folder || folder->empty()) return;
    remember_output_folder(state_, *folder);
    const BlendDesign& d = report_->result.design;
    // The chloride choice comes from the finished design, not from the check box, which may have
    // been changed since.
    const auto materials = recipe_materials(state_.bank.content(), d.chloride_free);
    std::vector<BlendRecipe> recipes;
    for (const BlendGrade& g : d.grades) recipes.push_back(blend_recipe(g, materials));
    const std::filesystem::path file = *folder / "配方表.xlsx";
    const SaveResult written = write_blend_workbook(file, {*report_, plots_, recipes});
    if (!written) {
        dialogs_.error(kTitle, "配方表未能写入：" + written.reason);
        return;
    }
    // A grade that cannot be mixed from the materials does not stop the export: its reason is
    // added to the success message, as is any note from the writer.
    std::string unreachable;
    for (const BlendRecipe& r : recipes)
        if (!r.ok) unreachable += "\n" + r.why;
    if (!written.note.empty()) unreachable += "\n" + written.note;
    dialogs_.information(kTitle, "已写出配方表：" + file.string() + unreachable);
}

}  // namespace sendrilo
