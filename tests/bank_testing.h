#pragma once
// Test set-ups: the data bank's document edited in place, and its changed flag put as a case
// needs it, without going through the program's own edits.

#include "core/app_state.h"

namespace sendrilo {

struct DataBankTesting {
    static Json& document(DataBank& bank) { return bank.document_; }
    static void set_changed(DataBank& bank, bool changed) {
        bank.force_write_ = changed;
        if (!changed) bank.saved_state_ = bank.state();
    }
};

inline Json& test_document(AppState& state) {
    return DataBankTesting::document(state.bank);
}

inline void set_changed(AppState& state, bool changed) {
    DataBankTesting::set_changed(state.bank, changed);
}

}  // namespace sendrilo
