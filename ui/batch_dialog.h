#pragma once
// The batch formula's question: which plots around the shown one, and which formula kind.
// It only chooses; nothing is written to any record.

#include <QDialog>

#include <vector>

#include "core/location_filter.h"

class QButtonGroup;

namespace sendrilo {

class BatchDialog : public QDialog {
    Q_OBJECT
  public:
    // `preselected`: the scope checked when the dialog opens.
    BatchDialog(const std::vector<LocationScope>& scopes, std::size_t preselected,
                QWidget* parent = nullptr);

    // After exec(): the scope checked and the kind (0 精准配方, 1 快捷配方); -1 when cancelled.
    int scope() const;
    int kind() const { return kind_; }

  private:
    QButtonGroup* scopes_ = nullptr;
    int kind_ = -1;
};

}  // namespace sendrilo
