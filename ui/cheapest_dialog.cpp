/*
 * Compares two fertiliser choices for one formula kind and lets the user adopt the cheapest or
 * cancel. The constructor builds empty widgets, then show_kind() calls the caller's compare
 * function, keeps the result in shown_ and fills the widgets from it. Picking a kind at the top
 * runs show_kind() again, so the comparison left in shown_ on acceptance is the one last on
 * screen.
 */
#include "ui/cheapest_dialog.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/qt_text.h"

namespace sendrilo {

// compare is kept and called again on each kind click, so whatever it refers to must outlive the
// dialog.
CheapestDialog::CheapestDialog(std::function<CheapestComparison(FormulaKind)> compare,
                               FormulaKind kind, QWidget* parent)
    : QDialog(parent), compare_(std::move(compare)) {
    setWindowTitle("省钱配方");
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("按当前单价，比较默认选择和最低成本的肥料选择。配方类型："));
    kinds_ = new QButtonGroup(this);
    const char* names[] = {"精准配方", "快捷配方"};
    for (int k = 0; k < 2; ++k) {
        auto* b = new QRadioButton(QString::fromUtf8(names[k]));
        // The id k doubles as the integer value of FormulaKind, so names must stay in the order of
        // those values; the click handler casts the id back.
        b->setChecked(k == static_cast<int>(kind));
        kinds_->addButton(b, k);
        top->addWidget(b);
    }
    top->addStretch(1);
    layout->addLayout(top);
    connect(kinds_, &QButtonGroup::idClicked, this,
            [this](int id) { show_kind(static_cast<FormulaKind>(id)); });

    table_ = new QTableWidget(this);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    layout->addWidget(table_, 1);

    saving_ = new QLabel;
    QFont bold = saving_->font();
    bold.setBold(true);
    saving_->setFont(bold);
    layout->addWidget(saving_);
    notes_ = new QLabel;
    notes_->setWordWrap(true);
    layout->addWidget(notes_);
    message_ = new QLabel;
    message_->setWordWrap(true);
    message_->setStyleSheet("color: #c00000;");
    layout->addWidget(message_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    adopt_ = new QPushButton("采用");
    adopt_->setToolTip("把最低成本的选择填入肥料栏，并按所选配方类型生成配方文档");
    connect(adopt_, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(adopt_);
    auto* cancel = new QPushButton("取消");
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    // Comes last because show_kind() writes to the table, the labels and the button created above.
    show_kind(kind);
}

void CheapestDialog::show_kind(FormulaKind kind) {
    shown_ = compare_(kind);
    const auto cells = comparison_cells(shown_);
    // Nothing to compare when neither side has a formula.
    const bool any = shown_.default_total || shown_.cheapest_total;
    table_->setVisible(any);
    table_->clear();
    // The first entry of cells is the header, so cells must not be empty; the header is left out
    // of the row count below.
    table_->setColumnCount(static_cast<int>(cells.front().size()));
    table_->setRowCount(static_cast<int>(cells.size()) - 1);
    QStringList header;
    for (const auto& h : cells.front()) header << q(h);
    table_->setHorizontalHeaderLabels(header);
    QFont bold = table_->font();
    bold.setBold(true);
    // Entry r belongs to shown_.rows[r - 1], and the last entry is the totals. With 4 entries, r =
    // 1 and 2 look at rows[0] and rows[1]; at r = 3 the test for the last entry comes first, so
    // rows[2] is not read.
    for (std::size_t r = 1; r < cells.size(); ++r) {
        // The rows the cheapest choice changes, and the totals, stand out.
        const bool marked = r == cells.size() - 1 || shown_.rows[r - 1].changed;
        for (std::size_t c = 0; c < cells[r].size(); ++c) {
            auto* item = new QTableWidgetItem(q(cells[r][c]));
            item->setTextAlignment(Qt::AlignCenter);
            // In a marked row the first cell and those from index 4 on are bold; cells 1 to 3 stay
            // plain.
            if (marked && (c == 0 || c >= 4)) item->setFont(bold);
            table_->setItem(static_cast<int>(r) - 1, static_cast<int>(c), item);
        }
    }
    saving_->setText(q(shown_.saving));
    saving_->setVisible(!shown_.saving.empty());
    QString notes;
    for (const std::string* line : {&shown_.unpriced, &shown_.missing})
        if (!line->empty()) notes += (notes.isEmpty() ? "" : "\n") + q(*line);
    notes_->setText(notes);
    notes_->setVisible(!notes.isEmpty());
    message_->setText(q(shown_.message));
    message_->setVisible(!shown_.message.empty());
    // Any message rules out adoption: the button is greyed and is no longer the one Enter presses.
    adopt_->setEnabled(shown_.message.empty());
    adopt_->setDefault(shown_.message.empty());
}

}  // namespace sendrilo
