#include "ui/plot_table_window.h"

#include <QAction>
#include <QKeyEvent>

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "core/model/location_match.h"
#include "core/model/locations.h"
#include "core/model/nutrient_text.h"
#include "core/model/number_text.h"
#include "core/model/soil_record.h"
#include "core/presenters/critical_values.h"
#include "core/presenters/navigation.h"
#include "core/presenters/record_display.h"
#include "core/presenters/record_entry.h"
#include "ui/bank_sync.h"
#include "ui/qt_text.h"

namespace sendrilo {

namespace {

const QString kAll = QStringLiteral("全部");
const QString kEmpty = QStringLiteral("（空）");
// A longer list is of no use to pick from: the search finds a plot by its name.
constexpr std::size_t kLongestList = 5000;

// A soil value as the work window shows it: a 0 is no result (有机质 and pH aside).
std::string soil_text(const Json& record, const SoilValueInfo& f) {
    auto v = record.find(f.record_key);
    if (v == record.end()) return {};
    const std::string_view field = f.field;
    if (v->is_number() && v->get<double>() == 0 && field != "有机质" && field != "pH") return {};
    return value_text(*v);
}

// The area as stored: a number in number text, a text as it is.
std::string area_text(const Json& record) {
    auto v = record.find(kAreaKey);
    if (v == record.end() || v->is_null()) return {};
    return value_text(*v);
}

}  // namespace

PlotTableModel::PlotTableModel(AppState& state, Dialogs& dialogs, QObject* parent)
    : QAbstractTableModel(parent), state_(state), dialogs_(dialogs),
      soil_(crop_soil_values(state.current_crop)) {
    for (const auto& level : location_levels()) columns_.push_back({level, level});
    for (const auto& f : soil_) columns_.push_back({f.label, f.record_key, &f});
    columns_.push_back({"面积(亩)", kAreaKey, nullptr, true});
    // A household's own texts, typed for its card.
    for (const char* key : {"户主", "联系电话"}) columns_.push_back({key, key});
    // Where an imported plot lies (decimal degrees) and which file, sheet and row it came from.
    for (const char* key : {"经度", "纬度", "来源"}) columns_.push_back({key, key});
    const RecordTable* records = state_.bank.records();
    rows_ = records ? static_cast<int>(records->size()) : 0;
}

std::optional<Json> PlotTableModel::record(int row) const {
    const RecordTable* records = state_.bank.records();
    if (!records || row < 0 || row >= static_cast<int>(records->size()) ||
        !records->is_object(static_cast<std::size_t>(row)))
        return std::nullopt;
    return (*records)[static_cast<std::size_t>(row)];
}

QModelIndex PlotTableModel::index(int row, int column, const QModelIndex& parent) const {
    // Asked twice for every comparison of a sort: without the generic checks' virtual calls.
    if (parent.isValid() || row < 0 || row >= rows_ || column < 0 ||
        column >= static_cast<int>(columns_.size()))
        return {};
    return createIndex(row, column);
}

std::vector<PlotSortKey> PlotTableModel::sort_keys(int column) const {
    const RecordTable* records = state_.bank.records();
    if (!records) return {};
    if (column < kLocationColumns) return location_sort_keys(*records, static_cast<std::size_t>(column));
    return soil_sort_keys(*records, key(column));
}

int PlotTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int PlotTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant PlotTableModel::data(const QModelIndex& index, int role) const {
    if (index.column() >= columnCount()) return {};
    const Column& c = columns_[static_cast<std::size_t>(index.column())];
    // The record is made only for the roles that show its values: a view asks for many roles.
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            if (const auto r = record(index.row()))
                return q(c.soil ? soil_text(*r, *c.soil)
                         : c.area ? area_text(*r)
                                  : location_text(*r, c.key));
            return {};
        case Qt::ForegroundRole:
            if (!c.soil) return {};
            if (const auto r = record(index.row());
                r && below_critical(*r, *c.soil, crop_thresholds(state_)))
                return QColor(Qt::red);
            return {};
        case Qt::TextAlignmentRole:
            return int(Qt::AlignCenter);
        default:
            return {};
    }
}

QVariant PlotTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    if (section < 0 || section >= columnCount()) return {};
    return q(columns_[static_cast<std::size_t>(section)].title);
}

Qt::ItemFlags PlotTableModel::flags(const QModelIndex& index) const {
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

bool PlotTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const std::optional<Json> r = record(index.row());
    if (role != Qt::EditRole || !r) return false;
    const Column& c = columns_[static_cast<std::size_t>(index.column())];
    const std::string typed = value.toString().toStdString();
    Json stored;
    if (c.area) {
        const std::string_view text = trim_blanks(typed);
        const auto a = read_table_number(text);
        if (!text.empty() && (!a || *a <= 0)) {
            dialogs_.error("地块一览", "面积须为大于 0 的亩数，“" + typed + "”未保存。");
            return false;
        }
        stored = text.empty() ? Json() : Json(*a);
    } else if (c.soil) {
        TypedSoilValue v = typed_soil_value(typed, *c.soil);
        if (!v.stored) {
            dialogs_.error("地块一览", v.refused);
            return false;
        }
        stored = std::move(*v.stored);
    } else if (c.key == "经度" || c.key == "纬度") {
        const std::string_view text = trim_blanks(typed);
        const auto degrees = read_table_number(text);
        stored = degrees ? Json(*degrees) : Json(std::string(text));
    } else {
        stored = std::string(trim_blanks(typed));
    }
    if (r->contains(c.key) && (*r)[c.key] == stored) return true;
    const std::string plot = plot_name(*r);
    state_.bank.begin_step("修改 " + (plot.empty() ? "第 " + std::to_string(index.row() + 1) +
                                                          " 条记录"
                                                    : plot) +
                           " 的" + c.title);
    state_.bank.set_record_value(index.row(), c.key, stored);
    state_.bank.end_step();
    emit dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(columnCount() - 1));
    if (edited) edited();
    return true;
}

void PlotTableModel::bank_changed() {
    const RecordTable* records = state_.bank.records();
    const int rows = records ? static_cast<int>(records->size()) : 0;
    if (rows != rows_) {
        beginResetModel();
        rows_ = rows;
        endResetModel();
    } else if (rows > 0) {
        emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1));
    }
}

PlotFilter::PlotFilter(const AppState& state, QObject* parent)
    : QAbstractProxyModel(parent), state_(state) {}

void PlotFilter::setSourceModel(QAbstractItemModel* source) {
    beginResetModel();
    if (sourceModel()) disconnect(sourceModel(), nullptr, this, nullptr);
    QAbstractProxyModel::setSourceModel(source);
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
        const int n = sourceModel()->rowCount();
        const RecordTable* records = state_.bank.records();
        rows_.clear();
        if (records) {
            const LocationTexts texts(*records);
            for (int r = 0; r < n; ++r)
                if (accepts(texts, static_cast<std::size_t>(r))) rows_.push_back(r);
        }
        sort_rows(rows_);
        shown_.assign(static_cast<std::size_t>(n), -1);
        for (std::size_t i = 0; i < rows_.size(); ++i) shown_[static_cast<std::size_t>(rows_[i])] = static_cast<int>(i);
        endResetModel();
    });
    connect(source, &QAbstractItemModel::dataChanged, this, &PlotFilter::source_changed);
    const int n = source->rowCount();
    rows_.resize(static_cast<std::size_t>(n));
    shown_.resize(static_cast<std::size_t>(n));
    for (int r = 0; r < n; ++r) rows_[static_cast<std::size_t>(r)] = shown_[static_cast<std::size_t>(r)] = r;
    endResetModel();
}

QModelIndex PlotFilter::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 ||
        column >= columnCount())
        return {};
    return createIndex(row, column);
}

int PlotFilter::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int PlotFilter::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

bool PlotFilter::hasChildren(const QModelIndex& parent) const {
    return !parent.isValid() && !rows_.empty();
}

QModelIndex PlotFilter::mapToSource(const QModelIndex& proxy) const {
    if (!proxy.isValid() || proxy.row() >= static_cast<int>(rows_.size())) return {};
    return sourceModel()->index(rows_[static_cast<std::size_t>(proxy.row())], proxy.column());
}

QModelIndex PlotFilter::mapFromSource(const QModelIndex& source) const {
    if (!source.isValid() || source.row() >= static_cast<int>(shown_.size())) return {};
    const int row = shown_[static_cast<std::size_t>(source.row())];
    return row < 0 ? QModelIndex() : index(row, source.column());
}

QVariant PlotFilter::headerData(int section, Qt::Orientation orientation, int role) const {
    if (!sourceModel()) return {};
    if (orientation == Qt::Horizontal) return sourceModel()->headerData(section, orientation, role);
    if (section < 0 || section >= static_cast<int>(rows_.size())) return {};
    return sourceModel()->headerData(rows_[static_cast<std::size_t>(section)], orientation, role);
}

bool PlotFilter::accepts(const LocationTexts& texts, std::size_t r) const {
    if (!fits_picks(texts, r, picked_)) return false;
    if (search_.empty()) return true;
    for (std::size_t i = 0; i < location_levels().size(); ++i)
        if (texts.contains(r, i, search_)) return true;
    return false;
}

void PlotFilter::sort_rows(std::vector<int>& rows) const {
    if (sort_column_ < 0) {
        std::sort(rows.begin(), rows.end());
        return;
    }
    const std::vector<PlotSortKey> keys =
        static_cast<const PlotTableModel*>(sourceModel())->sort_keys(sort_column_);
    order_rows(rows, keys, sort_order_ != Qt::AscendingOrder);
}

void PlotFilter::show_rows(std::vector<int> rows) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList sources;
    for (const QModelIndex& i : before) sources.push_back(mapToSource(i));
    sort_rows(rows);
    rows_ = std::move(rows);
    std::fill(shown_.begin(), shown_.end(), -1);
    for (std::size_t i = 0; i < rows_.size(); ++i) shown_[static_cast<std::size_t>(rows_[i])] = static_cast<int>(i);
    QModelIndexList after;
    for (const QModelIndex& s : sources) after.push_back(mapFromSource(s));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void PlotFilter::sort(int column, Qt::SortOrder order) {
    sort_column_ = column;
    sort_order_ = order;
    show_rows(rows_);
}

void PlotFilter::set_filter(std::vector<LocationPick> picked, std::string search) {
    picked_ = std::move(picked);
    search_ = std::move(search);
    std::vector<int> rows;
    if (const RecordTable* records = state_.bank.records()) {
        const LocationTexts texts(*records);
        const std::size_t n = std::min(shown_.size(), records->size());
        for (std::size_t r = 0; r < n; ++r)
            if (accepts(texts, r)) rows.push_back(static_cast<int>(r));
    }
    show_rows(std::move(rows));
}

void PlotFilter::source_changed(const QModelIndex& top_left, const QModelIndex& bottom_right) {
    const RecordTable* records = state_.bank.records();
    const bool filtered = picked_filter() || !search_.empty();
    if (shown_.empty()) return;
    if (records && (filtered || sort_column_ >= 0)) {
        // As a sorted, filtered table does: changed rows move to their place, leave or join.
        const LocationTexts texts(*records);
        const auto first = static_cast<std::size_t>(top_left.row());
        const auto last = std::min(static_cast<std::size_t>(bottom_right.row()), shown_.size() - 1);
        std::vector<int> rows;
        rows.reserve(rows_.size());
        for (int r : rows_) {
            const auto at = static_cast<std::size_t>(r);
            if (at < first || at > last || accepts(texts, at)) rows.push_back(r);
        }
        for (std::size_t at = first; at <= last && at < shown_.size(); ++at)
            if (shown_[at] < 0 && accepts(texts, at)) rows.push_back(static_cast<int>(at));
        show_rows(std::move(rows));
    }
    const QModelIndex from = mapFromSource(top_left), to = mapFromSource(bottom_right);
    const bool in_bank_order = !picked_filter() && search_.empty() && sort_column_ < 0;
    if (from.isValid() && to.isValid() && (in_bank_order || top_left.row() == bottom_right.row()))
        emit dataChanged(from, to);
    else if (!rows_.empty())
        emit dataChanged(index(0, top_left.column()),
                         index(static_cast<int>(rows_.size()) - 1, bottom_right.column()));
}

PlotTableWindow::PlotTableWindow(AppState& state, Dialogs& dialogs, BankSync& sync,
                                 QWidget* parent)
    : QWidget(parent, Qt::Window), state_(state), dialogs_(dialogs), sync_(sync) {
    auto* outer = new QVBoxLayout(this);
    menu_ = new QMenuBar(this);
    outer->setMenuBar(menu_);
    auto* edit = menu_->addMenu(QStringLiteral("编辑(&U)"));
    sync_.add_actions(edit, *this);
    QAction* remove = menu_->addAction(QStringLiteral("删除所选(&D)"));
    // Delete in the table; an entry's own Delete (the search, a cell being edited) comes first.
    remove->setShortcut(QKeySequence::Delete);
    connect(remove, &QAction::triggered, this, [this] { delete_selected(); });
    // The work window's flows, on exactly the rows chosen here.
    auto on_selected = [this](const std::function<void(const std::vector<std::size_t>&)>& flow) {
        const std::vector<std::size_t> rows = selected_positions();
        if (rows.empty()) {
            dialogs_.information("地块一览", "请先选择地块。");
            return;
        }
        if (flow) flow(rows);
    };
    connect(menu_->addAction(QStringLiteral("批量配方(&M)")), &QAction::triggered, this,
            [this, on_selected] { on_selected(batch_selected); });
    connect(menu_->addAction(QStringLiteral("导出所选(&E)")), &QAction::triggered, this,
            [this, on_selected] { on_selected(export_selected); });
    connect(menu_->addAction(QStringLiteral("新增农户(&H)")), &QAction::triggered, this,
            [this] { add_household(); });
    connect(menu_->addAction(QStringLiteral("施肥建议卡(&K)")), &QAction::triggered, this, [this] {
        std::vector<std::size_t> rows = selected_positions();
        if (rows.empty()) rows = shown_positions();
        if (rows.empty()) dialogs_.information("地块一览", "没有显示的地块。");
        else if (cards_selected) cards_selected(rows);
    });
    connect(menu_->addAction(QStringLiteral("区域配方(&Q)")), &QAction::triggered, this, [this] {
        std::vector<std::size_t> rows = selected_positions();
        if (rows.empty()) rows = shown_positions();
        if (rows.empty()) dialogs_.information("地块一览", "没有显示的地块。");
        else if (blends_selected) blends_selected(rows);
    });
    connect(menu_->addAction(QStringLiteral("关闭(&X)")), &QAction::triggered, this,
            [this] { close(); });

    auto* filters = new QHBoxLayout;
    const auto& names = location_levels();
    for (std::size_t i = 0; i < names.size(); ++i) {
        filters->addWidget(new QLabel(q(names[i])));
        auto* box = new QComboBox;
        box->setObjectName(q(names[i]));
        box->setMinimumContentsLength(4);
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->addItem(kAll);
        const int level = static_cast<int>(i);
        connect(box, &QComboBox::activated, this, [this, level] { level_picked(level); });
        levels_.push_back(box);
        filters->addWidget(box, 1);
    }
    search_ = new QLineEdit;
    search_->setPlaceholderText(QStringLiteral("搜索地名"));
    search_->setClearButtonEnabled(true);
    connect(search_, &QLineEdit::textChanged, this, [this] { apply_filter(); });
    filters->addWidget(search_, 2);
    outer->addLayout(filters);
    auto* find = new QAction(this);
    find->setShortcut(QKeySequence::Find);
    connect(find, &QAction::triggered, this, [this] {
        search_->setFocus(Qt::ShortcutFocusReason);
        search_->selectAll();
    });
    addAction(find);

    model_ = new PlotTableModel(state_, dialogs_, this);
    model_->edited = [this] { sync_.show_afresh(); };
    filter_ = new PlotFilter(state_, this);
    filter_->setSourceModel(model_);
    view_ = new QTableView;
    view_->setModel(filter_);
    // Bank order until a header is clicked: no sort by a first column when sorting is enabled.
    view_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    view_->setSortingEnabled(true);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 8);
    view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view_->horizontalHeader()->setDefaultSectionSize(72);
    connect(view_, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        if (show_in_work_window) show_in_work_window(filter_->mapToSource(i).row());
    });
    // Return shows the plot as a double click does; a cell is edited with F2 or by typing.
    view_->installEventFilter(this);
    outer->addWidget(view_, 1);
    count_ = new QLabel;
    outer->addWidget(count_);

    connect(&sync_, &BankSync::status_changed, this, [this] {
        model_->bank_changed();
        update_count();
    });
    connect(&sync_, &BankSync::refresh, this, [this] {
        model_->bank_changed();
        // Plots added, removed or moved: the lists follow, a pick no longer offered is let go.
        if (fill_levels_below(-1)) apply_filter();
        update_count();
    });
    fill_levels_below(-1);
    update_count();
}

std::vector<LocationPick> PlotTableWindow::picks() const {
    std::vector<LocationPick> out;
    for (QComboBox* box : levels_) {
        const QVariant value = box->currentData();
        out.push_back(value.isValid() ? LocationPick(value.toString().toStdString()) : std::nullopt);
    }
    return out;
}

bool PlotTableWindow::fill_levels_below(int level) {
    const RecordTable* records = state_.bank.records();
    std::vector<LocationPick> picked = picks();
    bool let_go = false;
    for (auto from = static_cast<std::size_t>(level + 1); from < levels_.size();) {
        const std::vector<LocationChoices> lists =
            records ? location_choices(*records, picked, from, kLongestList)
                    : std::vector<LocationChoices>(levels_.size() - from);
        std::size_t dropped = levels_.size();
        for (std::size_t l = from; l < levels_.size(); ++l) {
            const LocationChoices& c = lists[l - from];
            QComboBox* box = levels_[l];
            const QSignalBlocker quiet(box);
            box->clear();
            box->addItem(kAll);
            if (c.has_empty) box->addItem(kEmpty, QString());
            for (const auto& v : c.values) box->addItem(q(v), q(v));
            if (!c.complete) {
                box->addItem(QStringLiteral("……（更多的请用搜索）"));
                if (auto* items = qobject_cast<QStandardItemModel*>(box->model()))
                    items->item(box->count() - 1)->setEnabled(false);
            }
            int at = 0;
            if (picked[l]) {
                at = picked[l]->empty() ? (c.has_empty ? 1 : -1) : box->findData(q(*picked[l]));
                if (at < 0) {
                    // The pick is not offered under the levels above: the levels below it are
                    // listed again without it.
                    picked[l].reset();
                    let_go = true;
                    if (dropped == levels_.size()) dropped = l;
                    at = 0;
                }
            }
            box->setCurrentIndex(at);
            if (dropped < levels_.size()) break;
        }
        from = dropped + 1;
    }
    return let_go;
}

void PlotTableWindow::level_picked(int level) {
    fill_levels_below(level);
    apply_filter();
}

void PlotTableWindow::apply_filter() {
    filter_->set_filter(picks(), std::string(trim_blanks(search_->text().toStdString())));
    update_count();
}

void PlotTableWindow::update_count() {
    count_->setText(QStringLiteral("显示 %1 / 共 %2 个地块")
                        .arg(filter_->rowCount())
                        .arg(model_->rowCount()));
}

std::vector<std::size_t> PlotTableWindow::shown_positions() const {
    std::vector<std::size_t> out;
    for (int r = 0; r < filter_->rowCount(); ++r)
        out.push_back(static_cast<std::size_t>(filter_->mapToSource(filter_->index(r, 0)).row()));
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::size_t> PlotTableWindow::selected_positions() const {
    std::vector<std::size_t> out;
    for (const QModelIndex& i : view_->selectionModel()->selectedRows())
        out.push_back(static_cast<std::size_t>(filter_->mapToSource(i).row()));
    std::sort(out.begin(), out.end());
    return out;
}

void PlotTableWindow::add_household() {
    const auto& names = location_levels();
    Json household = Json::object();
    const std::vector<std::size_t> selected = selected_positions();
    const std::optional<Json> from =
        selected.empty() ? std::nullopt : model_->record(static_cast<int>(selected.front()));
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string text;
        if (from && i + 1 < names.size() && from->contains(names[i]) && (*from)[names[i]].is_string())
            text = (*from)[names[i]].get<std::string>();
        else if (!from && levels_[i]->currentData().isValid())
            text = levels_[i]->currentData().toString().toStdString();
        household[names[i]] = text;
    }
    household["户主"] = "";
    state_.bank.begin_step("新增农户");
    RecordTable* records = state_.bank.records_to_append();
    if (records) records->push_back(household);
    state_.bank.end_step();
    if (!records) return;
    model_->bank_changed();
    sync_.show_afresh();
    const int row = static_cast<int>(records->size()) - 1;
    int name_column = 0;
    while (name_column + 1 < model_->columnCount() && model_->key(name_column) != "户主") ++name_column;
    const QModelIndex shown = filter_->mapFromSource(model_->index(row, name_column));
    if (!shown.isValid()) return;
    view_->setCurrentIndex(shown);
    view_->scrollTo(shown);
    view_->edit(shown);
}

bool PlotTableWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // A cell being edited takes its Return itself: the view has no focus then.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && view_->hasFocus()) {
            const QModelIndex at = view_->currentIndex();
            if (at.isValid() && show_in_work_window)
                show_in_work_window(filter_->mapToSource(at).row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PlotTableWindow::delete_selected() {
    const std::vector<std::size_t> rows = selected_positions();
    const RecordTable* records = state_.bank.records();
    if (rows.empty() || !records) {
        dialogs_.information("地块一览", "没有选中的地块。");
        return;
    }
    std::string first = plot_name((*records)[rows.front()]);
    if (first.empty()) first = "第 " + std::to_string(rows.front() + 1) + " 条记录";
    const std::string what = std::to_string(rows.size()) + " 个地块";
    if (!dialogs_.ask_yes_no("地块一览", "删除 " + what + "（" + first +
                                             (rows.size() > 1 ? " …" : "") + "）？"))
        return;
    state_.bank.begin_step("删除 " + what);
    RecordTable* all = state_.bank.edit_records();
    std::vector<bool> keep(all->size(), true);
    for (std::size_t r : rows)
        if (r < keep.size()) keep[r] = false;
    all->keep_only(keep);
    // Never an empty list: the work window shows one empty record then.
    if (all->empty()) all->push_back(new_empty_record(state_));
    state_.bank.end_step();
    view_->clearSelection();
    sync_.show_afresh();
}

}  // namespace sendrilo
