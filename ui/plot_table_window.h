#pragma once
// "地块一览": every soil record as a row of one table over the data bank (nothing copied per
// cell), sorted by any column, filtered by the location levels (each listing what the levels
// above it allow, an empty level included) and a search text,
// edited in place through the bank's edits; rows are deleted with one question.

#include <QAbstractTableModel>
#include <QAbstractProxyModel>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/dialogs.h"
#include "core/databank/app_state.h"
#include "core/model/location_match.h"
#include "core/model/locations.h"
#include "core/presenters/plot_order.h"
#include "core/presenters/work_form.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QTableView;

namespace sendrilo {

class BankSync;

class PlotTableModel : public QAbstractTableModel {
  public:
    PlotTableModel(AppState& state, Dialogs& dialogs, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A location takes text (trimmed); a soil value a number or a detection limit, anything
    // else is refused with a message and nothing is stored.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // After a cell edit stored a value.
    std::function<void()> edited;
    // The bank changed: rows added or removed are taken afresh, values repainted.
    void bank_changed();
    // The record key of a column.
    const std::string& key(int column) const { return columns_[static_cast<std::size_t>(column)].key; }
    static constexpr int kLocationColumns = 7;
    // One key per bank row for sorting by `column`, in the order the column's cells show.
    std::vector<PlotSortKey> sort_keys(int column) const;

  private:
    struct Column {
        std::string title, key;
        const SoilValueInfo* soil = nullptr;
        bool area = false;  // 面积 in 亩: a positive number, or empty
    };
  public:
    std::optional<Json> record(int row) const;

  private:
    AppState& state_;
    Dialogs& dialogs_;
    std::vector<SoilValueInfo> soil_;
    std::vector<Column> columns_;
    int rows_ = 0;
};

// The rows shown, in the order shown: those whose location fits every level picked and
// contains the search text in any level, sorted by a column (keys made once per sort, a stable
// sort over an index of bank positions) or in bank order.
class PlotFilter : public QAbstractProxyModel {
  public:
    PlotFilter(const AppState& state, QObject* parent = nullptr);
    void set_filter(std::vector<LocationPick> picked, std::string search);

    void setSourceModel(QAbstractItemModel* source) override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex&) const override { return {}; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex& proxy) const override;
    QModelIndex mapFromSource(const QModelIndex& source) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // A column < 0: bank order. Ties keep the order they had.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  private:
    bool accepts(const LocationTexts& texts, std::size_t row) const;
    bool picked_filter() const {
        return std::any_of(picked_.begin(), picked_.end(), [](const auto& p) { return p.has_value(); });
    }
    // Puts `rows` in place of the rows shown, sorted, keeping the selection on the same records.
    void show_rows(std::vector<int> rows);
    void sort_rows(std::vector<int>& rows) const;
    void source_changed(const QModelIndex& top_left, const QModelIndex& bottom_right);

    const AppState& state_;
    std::vector<LocationPick> picked_;
    std::string search_;
    int sort_column_ = -1;
    Qt::SortOrder sort_order_ = Qt::AscendingOrder;
    std::vector<int> rows_;   // bank position of each row shown
    std::vector<int> shown_;  // row shown of each bank position, -1 when filtered out
};

class PlotTableWindow : public QWidget {
  public:
    PlotTableWindow(AppState& state, Dialogs& dialogs, BankSync& sync, QWidget* parent = nullptr);

    // Double-click on a row: the work window shows that record (its position in the bank).
    std::function<void(long long position)> show_in_work_window;
    // The formula batch and the export on the selected rows (bank positions, ascending).
    std::function<void(const std::vector<std::size_t>& positions)> batch_selected;
    std::function<void(const std::vector<std::size_t>& positions)> export_selected;
    // The households' cards on the selected rows, or on every row shown when none is selected.
    std::function<void(const std::vector<std::size_t>& positions)> cards_selected;
    // The compound blends of the selected rows, or of every row shown when none is selected.
    std::function<void(const std::vector<std::size_t>& positions)> blends_selected;

    QTableView* table() const { return view_; }
    QComboBox* level(int i) const { return levels_[static_cast<std::size_t>(i)]; }
    QLineEdit* search() const { return search_; }
    QLabel* count() const { return count_; }
    QMenuBar* menu_bar() const { return menu_; }
    PlotTableModel* model() const { return model_; }

    // Deletes the selected rows after one question.
    void delete_selected();
    // A household without a test, typed in: a new row in the selected row's 屯 (else the levels
    // picked), its 户主 cell open for typing.
    void add_household();
    // Bank positions of the selected rows, ascending.
    std::vector<std::size_t> selected_positions() const;
    // Bank positions of the rows the filter shows, ascending.
    std::vector<std::size_t> shown_positions() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void level_picked(int level);
    void apply_filter();
    // The picks of the seven levels as they stand.
    std::vector<LocationPick> picks() const;
    // Lists anew the levels below `level` for the picks above each; a pick no longer offered
    // goes back to 全部 (then true).
    bool fill_levels_below(int level);
    void update_count();

    AppState& state_;
    Dialogs& dialogs_;
    BankSync& sync_;
    PlotTableModel* model_;
    PlotFilter* filter_;
    QMenuBar* menu_;
    QTableView* view_;
    std::vector<QComboBox*> levels_;
    QLineEdit* search_;
    QLabel* count_;
};

}  // namespace sendrilo
