#pragma once
// The work window's logic context: what every work-window handler runs on. The Qt window, the
// command line and the tests each build one over their own form, dialogs and document writer.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "commands/dialogs.h"
#include "core/databank/app_state.h"
#include "core/formula/formula_document.h"
#include "core/presenters/work_form.h"

namespace sendrilo {

// What a formula does with soil values that hold no test result: ask the user, stop (a batch
// without leave), or count them as 0.
enum class MissingSoilValues { Ask, Stop, CountAsZero };

struct WorkWindow {
    AppState& state;
    WorkForm& form;
    Dialogs& dialogs;
    FormulaDocumentSink& documents;

    // Value the soil or location field being edited had on focus-in: a number for soil fields
    // (0 when the text did not read), a text for location fields.
    Json value_in = 0;
    // The soil fields show the crop's critical values rather than the current record.
    bool threshold = false;
    // Fields that have stored a value since they last gained focus: a key release that brings
    // the text back to value_in must still store it.
    std::set<std::string, std::less<>> stored_since_focus{};
    // Panel fields picked by hand in this window, with the text the pick left in the field. A
    // batch keeps those picks that the field still shows.
    std::map<std::string, std::string, std::less<>> hand_picks{};
    MissingSoilValues missing_soil_values = MissingSoilValues::Ask;
    // A fertiliser was picked by hand since the last formula: the next one replaces none.
    bool 人工选择 = false;
    // The 特种肥料 chosen, in the order chosen; the field shows them joined.
    std::vector<std::string> special_fertilizers{};
};

}  // namespace sendrilo
