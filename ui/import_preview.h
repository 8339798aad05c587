#pragma once
// The preview before a soil table is imported: the worksheet, the first rows, the header row, a
// text file's encoding and separator, a location level given for the whole table, above each
// column the key it fills and its unit with the conversion, the counts, the warnings, every
// questionable value (row, column, text, why) and every number the sheet holds as a date.

#include <QDialog>

#include "commands/soil_table_import.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QSplitter;
class QTableWidget;

namespace sendrilo {

class ImportPreviewDialog : public QDialog {
  public:
    ImportPreviewDialog(ImportPlan& plan, const AppState& state, QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* event) override;

  protected:
    // Enter in the whole-table field gives the level its text; it does not import.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void apply_fill();
    void show_plan();
    void show_keys();
    void show_counts();
    void fit_warnings();

    ImportPlan& plan_;
    const AppState& state_;
    QComboBox* sheet_ = nullptr;
    QSpinBox* header_row_ = nullptr;
    QComboBox* encoding_ = nullptr;
    QComboBox* separator_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QComboBox* fill_level_ = nullptr;
    QLineEdit* fill_text_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* counts_ = nullptr;
    QLabel* warnings_ = nullptr;
    QScrollArea* warnings_area_ = nullptr;
    QListWidget* questionable_ = nullptr;
    QPushButton* import_ = nullptr;
    bool notes_sized_ = false;
};

// Shows the preview; true when the user chose "导入".
bool preview_import(ImportPlan& plan, const AppState& state, QWidget* parent);

}  // namespace sendrilo
