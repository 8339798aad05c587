#pragma once
// "省钱配方": the default and the cheapest choice of the plot shown, side by side, for the kind
// picked at the top. It only shows; "采用" is answered to the caller, which does the rest.

#include <QDialog>

#include <functional>

// The meta-object compiler does not read Chinese enumerators; it needs none of these names.
#ifndef Q_MOC_RUN
#include "core/model/formula_kind.h"
#include "core/presenters/cheapest_comparison.h"
#endif

class QButtonGroup;
class QLabel;
class QPushButton;
class QTableWidget;

namespace sendrilo {

class CheapestDialog : public QDialog {
    Q_OBJECT
  public:
    // `compare` gives the comparison of a kind; the dialog opens on `kind`.
    CheapestDialog(std::function<CheapestComparison(FormulaKind)> compare, FormulaKind kind,
                   QWidget* parent = nullptr);

    // The comparison shown: after exec() returns Accepted, the one to adopt.
    const CheapestComparison& comparison() const { return shown_; }

  private:
    void show_kind(FormulaKind kind);

    std::function<CheapestComparison(FormulaKind)> compare_;
    CheapestComparison shown_;
    QButtonGroup* kinds_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* saving_ = nullptr;
    QLabel* notes_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* adopt_ = nullptr;
};

}  // namespace sendrilo
