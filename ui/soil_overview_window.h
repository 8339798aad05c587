#pragma once
// The soil overview window: for the plots that the location texts select, which soil values lie
// below the crop's critical values and in how many plots, and how each value spreads.

#include <QWidget>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands/dialogs.h"
#include "core/databank/app_state.h"
#include "core/formula/soil_overview.h"

class QComboBox;
class QChartView;
class QGraphicsSimpleTextItem;
class QMenuBar;
class QPainter;
class QTableWidget;

namespace sendrilo {

class SoilOverviewWindow : public QWidget {
    Q_OBJECT
  public:
    // `where`: the texts of 省 … 地块; an empty text matches every plot. `depth`: how many of
    // them count (7: all; 4: down to the village; 0: every plot).
    SoilOverviewWindow(AppState& state, Dialogs& dialogs, const std::vector<std::string>& where,
                       QWidget* parent = nullptr, int depth = 7);

    const std::vector<SoilValueOverview>& overview() const { return overview_; }
    std::size_t plot_count() const { return plots_; }
    // The soil value the histogram shows, "" when nothing is drawn.
    std::string shown() const { return shown_; }

    QMenuBar* menu_bar() const { return menubar_; }
    // "范围": which location levels select the plots; a pick opens the overview anew.
    QComboBox* scope() const { return scope_; }
    QChartView* bar_view() const { return bar_view_; }
    QChartView* histogram_view() const { return histogram_view_; }
    QTableWidget* table() const { return table_; }
    QWidget* view() const { return view_; }
    // The bar of a soil value in the bar chart's view coordinates (empty when it has no bar).
    QRect bar_rect(const std::string& name) const;

    // The menu command "导出图片": PNG and a one-page A4 landscape PDF into a folder chosen once.
    void export_picture();
    // Writes both pictures into `folder`; the reason when one could not be written.
    std::optional<std::string> export_pictures(const std::filesystem::path& folder);
    std::string file_stem() const;

  private:
    void build_bar_chart();
    void place_bar_labels();
    void show_histogram(const std::string& name);
    // The exported picture: the view with every row of the table.
    int table_height() const;
    QSize picture_size() const;
    void paint_picture(QPainter& p);

    AppState& state_;
    Dialogs& dialogs_;
    std::vector<SoilValueOverview> overview_;
    std::vector<const SoilValueOverview*> sorted_;
    std::size_t plots_ = 0;
    std::string selection_;
    std::string shown_;
    std::vector<std::string> where_;
    QMenuBar* menubar_ = nullptr;
    QComboBox* scope_ = nullptr;
    QWidget* view_ = nullptr;
    QChartView* bar_view_ = nullptr;
    QChartView* histogram_view_ = nullptr;
    QTableWidget* table_ = nullptr;
    std::vector<QGraphicsSimpleTextItem*> bar_labels_;
};

// The work window's menu command "土壤概况": one overview window at a time, a child of
// `work_window` so that it closes with it, for the village (else the 乡, else the county) that
// its location fields name; the range list narrows it to the plot.
SoilOverviewWindow* open_soil_overview(QWidget& work_window, AppState& state, Dialogs& dialogs,
                                       const std::vector<std::string>& where);

// The folder pictures go to, chosen at the first export of the run.
std::optional<std::filesystem::path>& overview_picture_folder();

}  // namespace sendrilo
