#pragma once
// "施肥建议卡": the cards of the chosen households (a scope around the shown plot, or the rows
// chosen in 地块一览), 1, 2 or 4 to a page, with a preview of the first page; writes the PDF
// (and on request the .docx and the short messages) into a folder, with progress and cancel,
// and opens the PDF.

#include <QDialog>

#include <functional>
#include <vector>

#include "commands/dialogs.h"
#include "commands/household_cards.h"
#include "core/databank/app_state.h"
#include "core/model/location_match.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace sendrilo {

class CardsDialog : public QDialog {
  public:
    CardsDialog(AppState& state, Dialogs& dialogs, std::vector<LocationScope> scopes,
                std::size_t preselected,
                std::function<FormulaRequest(const SoilRecord&)> request_for,
                QWidget* parent = nullptr);

    QComboBox* per_page() const { return per_page_; }
    QLineEdit* office() const { return office_; }
    QLineEdit* phone() const { return phone_; }
    QCheckBox* docx() const { return docx_; }
    QCheckBox* sms() const { return sms_; }
    QLabel* preview() const { return preview_; }
    QPushButton* write_button() const { return write_; }
    // The summary shown after the last run.
    const std::string& summary() const { return summary_; }

  private:
    CardOffice office_settings() const;
    CardRequest request() const;
    void update_preview();
    void write();

    AppState& state_;
    Dialogs& dialogs_;
    std::vector<LocationScope> scopes_;
    std::function<FormulaRequest(const SoilRecord&)> request_for_;
    QButtonGroup* scope_ = nullptr;
    QComboBox* per_page_ = nullptr;
    QLineEdit* office_ = nullptr;
    QLineEdit* phone_ = nullptr;
    QLineEdit* date_ = nullptr;
    QCheckBox* docx_ = nullptr;
    QCheckBox* sms_ = nullptr;
    QCheckBox* missing_as_zero_ = nullptr;
    QLabel* preview_ = nullptr;
    QLabel* preview_note_ = nullptr;
    QPushButton* write_ = nullptr;
    std::string summary_;
    std::string office_problem_;  // why the office's settings did not read; "" when they did
};

}  // namespace sendrilo
