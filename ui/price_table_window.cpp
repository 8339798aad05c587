/*
 * Shows the fertilisers with their prices and lets the price be typed in its cell. The model
 * answers the view from its own row list, read from the bank by price_list. A typed price goes
 * through read_price, then into the bank as one step, and only after that into the row list.
 * Changes made elsewhere come in through the BankSync signals, which make the model read the list
 * again. The line under the table follows the model's own signals.
 */
#include "ui/price_table_window.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

#include "commands/price_edit.h"
#include "core/model/number_text.h"
#include "ui/bank_sync.h"
#include "ui/qt_text.h"

namespace sendrilo {

namespace {

const char* const kTitles[] = {"名称", "类型", "单位", "单价"};

}  // namespace

PriceTableModel::PriceTableModel(AppState& state, Dialogs& dialogs, QObject* parent)
    : QAbstractTableModel(parent), state_(state), dialogs_(dialogs),
      rows_(price_list(state.bank.content())) {}

int PriceTableModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a cell has no children, so a valid parent gets no rows.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int PriceTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 4;
}

QVariant PriceTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const PriceRow& row = rows_[static_cast<std::size_t>(index.row())];
    // The editor opens on the same text the cell shows. A fertiliser without a price gives empty
    // text, and the unit is worked out from the type.
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        switch (index.column()) {
            case 0: return q(row.name);
            case 1: return q(row.content_type);
            case 2: return q(price_unit(row.content_type));
            default: return q(row.price ? number_text(*row.price) : std::string());
        }
    }
    if (role == Qt::TextAlignmentRole)
        return int(index.column() == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    return {};
}

QVariant PriceTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    return section >= 0 && section < 4 ? q(kTitles[section]) : QVariant();
}

Qt::ItemFlags PriceTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    return index.column() == kPriceColumn ? f | Qt::ItemIsEditable : f;
}

bool PriceTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // An invalid index has column -1, so it is refused here too.
    if (role != Qt::EditRole || index.column() != kPriceColumn || index.row() >= rowCount())
        return false;
    // A copy, so name and type stay usable even if rows_ is replaced during the calls below.
    const PriceRow row = rows_[static_cast<std::size_t>(index.row())];
    const PriceText typed = read_price(value.toString().toStdString());
    if (!typed.ok) {
        dialogs_.warning("肥料单价", typed.error + "\n请输入" + price_label(row.content_type) +
                                         "，或清空以删除单价。");
        return false;
    }
    // Confirming an unchanged price, or leaving an unpriced cell empty, counts as accepted but
    // makes no step to undo.
    if (typed.price == row.price) return true;
    state_.bank.begin_step("修改 " + row.name + " 的单价");
    const std::string failure = set_fertilizer_price(state_, row.content_type, row.name, typed.price);
    // Ended before the result is looked at, so the step is closed on failure as well.
    state_.bank.end_step();
    if (!failure.empty()) {
        dialogs_.warning("肥料单价", failure);
        return false;
    }
    // Reached only after the bank took the price; on a failure the row keeps its former one.
    rows_[static_cast<std::size_t>(index.row())].price = typed.price;
    emit dataChanged(index, index);
    if (edited) edited();
    return true;
}

// Compares name and type position by position and leaves the price out. If only a price differs,
// the price column is repainted and the view keeps its current cell; a row added, removed or moved
// causes a reset, which loses it.
void PriceTableModel::bank_changed() {
    std::vector<PriceRow> rows = price_list(state_.bank.content());
    const bool same_rows =
        rows.size() == rows_.size() &&
        std::equal(rows.begin(), rows.end(), rows_.begin(), [](const PriceRow& a, const PriceRow& b) {
            return a.name == b.name && a.content_type == b.content_type;
        });
    // A reset has to be announced before rows_ changes. With no rows at all nothing is emitted, as
    // there is no last row to name.
    if (!same_rows) beginResetModel();
    rows_ = std::move(rows);
    if (!same_rows)
        endResetModel();
    else if (!rows_.empty())
        emit dataChanged(index(0, kPriceColumn), index(rowCount() - 1, kPriceColumn));
}

// The edited callback holds sync by reference, so sync must outlive the model.
PriceTableWindow::PriceTableWindow(AppState& state, Dialogs& dialogs, BankSync& sync, QWidget* parent)
    : QWidget(parent, Qt::Window), state_(state) {
    setWindowTitle(QStringLiteral("肥料单价"));
    auto* outer = new QVBoxLayout(this);
    menu_ = new QMenuBar(this);
    outer->setMenuBar(menu_);
    sync.add_actions(menu_->addMenu(QStringLiteral("编辑(&U)")), *this);
    connect(menu_->addAction(QStringLiteral("关闭(&X)")), &QAction::triggered, this,
            [this] { close(); });

    auto* hint = new QLabel(QStringLiteral("双击或直接输入单价，回车保存；清空则删除单价。"));
    hint->setWordWrap(true);
    outer->addWidget(hint);
    model_ = new PriceTableModel(state, dialogs, this);
    view_ = new QTableView;
    view_->setModel(model_);
    view_->setSelectionBehavior(QAbstractItemView::SelectItems);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // All rows get one fixed height, the font's plus 8 pixels, so none is measured by its content.
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 8);
    // The price takes the room left; the texts as wide as they are.
    for (int c = 0; c < 3; ++c)
        view_->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    view_->horizontalHeader()->setSectionResizeMode(PriceTableModel::kPriceColumn, QHeaderView::Stretch);
    view_->horizontalHeader()->setMinimumSectionSize(view_->fontMetrics().horizontalAdvance("00000.00") + 16);
    outer->addWidget(view_, 1);
    count_ = new QLabel;
    outer->addWidget(count_);
    // The cell starts on the first price, so typing a number sets it.
    if (model_->rowCount() > 0) view_->setCurrentIndex(model_->index(0, PriceTableModel::kPriceColumn));

    // The settings window shows the price of its fertiliser afresh.
    model_->edited = [&sync] { sync.show_afresh(); };
    // A first price or a cleared one changes the count without changing the number of rows, so
    // both signals are needed.
    connect(model_, &QAbstractItemModel::dataChanged, this, [this] { update_count(); });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { update_count(); });
    // Undo, redo, and a fertiliser added or a price typed in the settings window.
    connect(&sync, &BankSync::refresh, this, [this] { model_->bank_changed(); });
    connect(&sync, &BankSync::status_changed, this, [this] { model_->bank_changed(); });
    // The model was filled before the signals were connected, so the first count is made by hand.
    update_count();
}

// With 10 rows of which 7 have a price, the label reads 10, 7 and 3.
void PriceTableWindow::update_count() {
    int priced = 0;
    for (const PriceRow& r : model_->rows()) priced += r.price ? 1 : 0;
    count_->setText(QStringLiteral("共 %1 种肥料，已定价 %2 种，未定价 %3 种")
                        .arg(model_->rowCount())
                        .arg(priced)
                        .arg(model_->rowCount() - priced));
}

}  // namespace sendrilo
