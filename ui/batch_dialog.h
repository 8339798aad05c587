#pragma once
// The batch formula's question: which plots around the shown one, which formula kind, and
// whether each plot takes its cheapest fertilisers.
// It only chooses; nothing is written to any record.

#include <QDialog>

#include <vector>

#include "core/model/location_match.h"

class QButtonGroup;
class QCheckBox;

namespace sendrilo {

class BatchDialog : public QDialog {
    Q_OBJECT
  public:
    // `preselected`: the scope checked when the dialog opens. `priced`: prices exist, so the
    // cheapest choice can be asked for.
    BatchDialog(const std::vector<LocationScope>& scopes, std::size_t preselected,
                QWidget* parent = nullptr, bool priced = false);

    // The households' fertilisation cards of the scope instead of formula documents.
    static constexpr int kCards = 2;
    // After exec(): the scope checked and the kind (0 精准配方, 1 快捷配方, kCards); -1 when
    // cancelled.
    int scope() const;
    int kind() const { return kind_; }
    // Whether each plot gets its cheapest choice at the current prices.
    bool cheapest() const;

  private:
    QButtonGroup* scopes_ = nullptr;
    QCheckBox* cheapest_ = nullptr;
    int kind_ = -1;
};

}  // namespace sendrilo
