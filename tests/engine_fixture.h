#pragma once
// A work window over an in-memory form, scripted dialogs and a capturing document sink, loaded
// with the small engine data bank of tests/data.

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "bank_testing.h"
#include "commands/dialogs.h"
#include "core/formula/formula_document.h"
#include "core/model/json_file.h"
#include "core/presenters/work_context.h"
#include "core/presenters/work_form.h"
#include "tests/test_doubles.h"

namespace sendrilo::testing {

inline Json engine_bank() {
    std::ifstream in(std::string(SENDRILO_TEST_DATA) + "/engine_data_bank.json", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    auto bank = json_parse(ss.str());
    if (!bank) throw std::runtime_error("engine_data_bank.json does not parse");
    return *bank;
}

struct Engine {
    AppState state;
    MemoryForm form;
    ScriptedDialogs dialogs;
    CapturingDocumentSink docs;
    WorkWindow w{state, form, dialogs, docs};

    explicit Engine(const std::string& crop = "花生") : form(crop) {
        state.current_crop = crop;
        test_document(state) = engine_bank();
    }
    TestDocument bank() { return test_document(state); }
    TestDocument crop_needs() {
        return TestDocument(state.bank, Json::json_pointer("/作物养分/花生"));
    }
    TestDocument catalogue(const std::string& type = "百分比(%)") {
        return TestDocument(state.bank, Json::json_pointer("/肥料养分") / type);
    }
    // Puts a whole set of field texts into the form.
    void fill(std::initializer_list<std::pair<const char*, const char*>> fields) {
        for (const auto& [name, text] : fields) form.set_text(name, text);
    }
};

}  // namespace sendrilo::testing
