#pragma once
// Where the desktop program puts a formula document: a folder the user picks, then the desktop
// opens it.

#include <functional>
#include <string>

#include "commands/dialogs.h"
#include "core/databank/app_state.h"
#include "core/formula/formula_document.h"
#include "documents/formula_docx.h"

namespace sendrilo {

// The desktop's data_to_docx: asks for a folder (starting in the last one chosen), saves the
// document there under its title and location, says so and offers to open it or its folder.
class DesktopFormulaDocumentSink : public FormulaDocumentSink {
  public:
    DesktopFormulaDocumentSink(AppState& state, Dialogs& dialogs);
    void data_to_docx(const FormulaDocument& document) override;

    // The footer's time; tests set a fixed one.
    std::function<std::string()> clock = [] { return chinese_date_time(); };

  private:
    AppState& state_;
    Dialogs& dialogs_;
};

}  // namespace sendrilo
