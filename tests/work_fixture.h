#pragma once
// A small data bank and a work window over a MemoryForm, for the work-window tests.

#include <string>
#include <vector>

#include "bank_testing.h"
#include "commands/dialogs.h"
#include "core/databank/app_state.h"
#include "core/formula/formula_document.h"
#include "core/presenters/record_entry.h"
#include "core/presenters/work_context.h"
#include "core/presenters/work_form.h"
#include "tests/test_doubles.h"

namespace sendrilo::testing {

// A record with the 26 keys, location from `where` (up to seven texts), the rest "".
inline Json plot(const std::vector<std::string>& where, const Json& values = Json::object()) {
    Json r = Json::object();
    for (const auto& key : soil_record_keys()) r[key] = "";
    const auto& levels = location_levels();
    for (std::size_t i = 0; i < where.size() && i < levels.size(); ++i) r[levels[i]] = where[i];
    for (const auto& [k, v] : values.items()) r[k] = v;
    return r;
}

inline Json peanut_thresholds() {
    return Json{{"碱解氮", 60.0},  {"有效磷", 15.0}, {"有效钾", 100.0}, {"交换性钙", 5.0},
                {"交换性镁", 1.0}, {"有效硫", 16.0}, {"有效硼", 0.5},   {"有效钼", 0.15},
                {"有效铁", 4.5},   {"有效锌", 1.0},  {"有效铜", 0.2},   {"有效锰", 5.0},
                {"氯离子", 0.5},   {"有效钴", 0.2},  {"有机质", 15.0},  {"pH", 6.5}};
}

struct WorkFixture {
    AppState state;
    MemoryForm form{"花生"};
    ScriptedDialogs dialogs;
    CapturingDocumentSink documents;
    WorkWindow w{state, form, dialogs, documents};

    explicit WorkFixture(Json records = Json::array()) {
        test_document(state) = Json::object();
        test_document(state)["土壤养分"] = std::move(records);
        test_document(state)["临界养分"] = Json{{"花生", peanut_thresholds()}};
    }
    TestDocument records() { return test_records(state); }
    TestDocument current() {
        return TestDocument(state.bank, Json::json_pointer("/土壤养分/" +
                                                           std::to_string(state.current_record_index)));
    }

    // Focus-in, the text typed so far, key release: what one key stroke does.
    void type(const std::string& field, const std::vector<std::string>& texts) {
        field_in(w, field);
        for (const auto& t : texts) {
            form.set_text(field, t);
            field_out(w, field);
        }
    }
};

}  // namespace sendrilo::testing
