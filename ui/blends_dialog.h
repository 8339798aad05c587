#pragma once
// "区域配方": a county's few compound blends designed from the chosen plots (a scope around the
// shown plot, or the rows of 地块一览): k, the total limits, fixed grades, a top-dressing and 无氯;
// the grades with their tonnes and area, the excess against the single national grade and a
// histogram of the plots' excess. The design runs on a worker thread with progress and cancel;
// "保存" stores it in the data bank, "导出" writes 配方表.xlsx.

#include <QDialog>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "commands/dialogs.h"
#include "core/databank/app_state.h"
#include "core/formula/blend_report.h"
#include "core/model/location_match.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;

class QChartView;

namespace sendrilo {

class BlendsDialog : public QDialog {
  public:
    BlendsDialog(AppState& state, Dialogs& dialogs, std::vector<LocationScope> scopes,
                 std::size_t preselected, PlotRequest request_for, QWidget* parent = nullptr);
    ~BlendsDialog() override;

    QComboBox* scope() const { return scope_; }
    QSpinBox* k() const { return k_; }
    QSpinBox* total_min() const { return total_min_; }
    QSpinBox* total_max() const { return total_max_; }
    QLineEdit* fixed() const { return fixed_; }
    QComboBox* topdress() const { return topdress_; }
    QCheckBox* chloride_free() const { return chloride_free_; }
    QLineEdit* name() const { return name_; }
    QLineEdit* where() const { return where_; }
    QPushButton* design_button() const { return design_; }
    QPushButton* cancel_button() const { return cancel_; }
    QPushButton* save_button() const { return save_; }
    QPushButton* export_button() const { return export_; }
    QProgressBar* progress() const { return progress_; }
    QTableWidget* grades() const { return grades_; }
    QLabel* summary() const { return summary_; }
    QChartView* histogram() const { return histogram_; }
    // The last finished design, if any.
    const std::optional<BlendReport>& report() const { return report_; }
    bool running() const { return worker_.joinable(); }

  private:
    void scope_picked();
    void start();
    void poll();
    void finished();
    void save();
    void write_workbook();
    void show_report();

    AppState& state_;
    Dialogs& dialogs_;
    std::vector<LocationScope> scopes_;
    PlotRequest request_for_;

    QComboBox* scope_ = nullptr;
    QSpinBox* k_ = nullptr;
    QSpinBox* total_min_ = nullptr;
    QSpinBox* total_max_ = nullptr;
    QLineEdit* fixed_ = nullptr;
    QComboBox* topdress_ = nullptr;
    QCheckBox* chloride_free_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* where_ = nullptr;
    QPushButton* design_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* export_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QTableWidget* grades_ = nullptr;
    QLabel* summary_ = nullptr;
    QChartView* histogram_ = nullptr;
    QTimer* timer_ = nullptr;

    // What the worker fills; read after it is joined.
    struct Run {
        std::atomic<double> done{0};
        std::atomic<bool> cancel{false}, over{false};
        BlendPlots plots;
        BlendResult result;
    };
    std::shared_ptr<Run> run_;
    std::thread worker_;
    std::optional<BlendReport> report_;
    BlendPlots plots_;
};

}  // namespace sendrilo
