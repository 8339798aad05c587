#pragma once
// The batch formula's question: which plots around the shown one, which formula kind, and
// whether each plot takes its cheapest fertilisers.
// It only chooses; nothing is written to any record.

#include <QDialog>

#include <optional>
#include <vector>

#include "core/model/location_match.h"

class QButtonGroup;
class QCheckBox;

namespace sendrilo {

// core/model/formula_kind.h; declared only, as the Qt meta-object compiler reads this header.
enum class FormulaKind;

class BatchDialog : public QDialog {
    Q_OBJECT
  public:
    // `preselected`: the scope checked when the dialog opens. `priced`: prices exist, so the
    // cheapest choice can be asked for.
    BatchDialog(const std::vector<LocationScope>& scopes, std::size_t preselected,
                QWidget* parent = nullptr, bool priced = false);

    // After exec(): the scope checked (-1 when cancelled) and the kind (nothing when cancelled).
    int scope() const;
    std::optional<FormulaKind> kind() const { return kind_; }
    // After exec(): the households' fertilisation cards of the scope were asked for instead.
    bool cards() const { return cards_; }
    // After exec(): the compound blends of the scope were asked for instead.
    bool blends() const { return blends_; }
    // Whether each plot gets its cheapest choice at the current prices.
    bool cheapest() const;

  private:
    QButtonGroup* scopes_ = nullptr;
    QCheckBox* cheapest_ = nullptr;
    std::optional<FormulaKind> kind_;
    bool cards_ = false;
    bool blends_ = false;
};

}  // namespace sendrilo
