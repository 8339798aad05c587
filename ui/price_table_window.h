#pragma once
// "肥料单价": every fertiliser of the catalogues in one table (名称, 类型, 单位, 单价), its price
// typed in the cell; each change is one step of the data bank, undone with Ctrl+Z.

#include <QAbstractTableModel>
#include <QWidget>

#include <functional>
#include <vector>

#include "commands/dialogs.h"
#include "core/databank/app_state.h"
#include "core/formula/fertilizer_price.h"

class QLabel;
class QMenuBar;
class QTableView;

namespace sendrilo {

class BankSync;

class PriceTableModel : public QAbstractTableModel {
  public:
    PriceTableModel(AppState& state, Dialogs& dialogs, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A price as the settings take it (empty removes it); anything else is refused with a
    // message and the cell shows what is stored.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    static constexpr int kPriceColumn = 3;
    // After a typed price was stored.
    std::function<void()> edited;
    // The catalogues changed (an undo, another window): the rows are read again.
    void bank_changed();
    const std::vector<PriceRow>& rows() const { return rows_; }

  private:
    AppState& state_;
    Dialogs& dialogs_;
    std::vector<PriceRow> rows_;
};

class PriceTableWindow : public QWidget {
  public:
    PriceTableWindow(AppState& state, Dialogs& dialogs, BankSync& sync, QWidget* parent = nullptr);

    QTableView* table() const { return view_; }
    QMenuBar* menu_bar() const { return menu_; }
    QLabel* count() const { return count_; }

  private:
    void update_count();

    AppState& state_;
    PriceTableModel* model_;
    QMenuBar* menu_;
    QTableView* view_;
    QLabel* count_;
};

}  // namespace sendrilo
