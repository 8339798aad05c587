#pragma once
// Test set-ups: the data bank's document edited in place, and its changed flag put as a case
// needs it, without going through the program's own edits.

#include <string>

#include "core/databank/app_state.h"

namespace sendrilo {

struct DataBankTesting {
    // The sections in place, live; the records are not among them (see test_records).
    static Json& sections(DataBank& bank) { return bank.content_.sections; }
    static void put(DataBank& bank, Json document) {
        bank.content_ = bank_content(std::move(document));
    }
    static void set_changed(DataBank& bank, bool changed) {
        bank.force_write_ = changed;
        if (!changed) bank.saved_state_ = bank.state();
    }
};

// The bank's document (or a part of it) as JSON to read and change in place: what it holds goes
// back into the bank when the view goes, at the end of the statement that made it. Keep no
// reference into it beyond that statement.
class TestDocument {
  public:
    explicit TestDocument(DataBank& bank, Json::json_pointer part = Json::json_pointer())
        : bank_(bank), document_(bank.document()), original_(document_), part_(std::move(part)) {}
    TestDocument(const TestDocument&) = delete;
    // Only a view that changed puts its document back: another view in the same statement may
    // have changed the bank.
    ~TestDocument() {
        if (document_ != original_) DataBankTesting::put(bank_, std::move(document_));
    }

    Json& json() const { return document_[part_]; }
    operator Json&() const { return json(); }
    friend bool operator==(const TestDocument& a, const Json& b) { return a.json() == b; }
    TestDocument& operator=(Json value) {
        json() = std::move(value);
        return *this;
    }
    template <class Key>
    Json& operator[](Key&& key) {
        return json()[std::forward<Key>(key)];
    }
    Json* operator->() { return &json(); }
    std::size_t size() { return json().size(); }
    bool empty() { return json().empty(); }
    template <class Key>
    bool contains(Key&& key) {
        return json().contains(std::forward<Key>(key));
    }
    template <class Key>
    auto erase(Key&& key) {
        return json().erase(std::forward<Key>(key));
    }
    void push_back(Json value) { json().push_back(std::move(value)); }
    auto items() { return json().items(); }

  private:
    DataBank& bank_;
    mutable Json document_;
    const Json original_;
    Json::json_pointer part_;
};

inline TestDocument test_document(AppState& state) {
    return TestDocument(state.bank);
}

inline TestDocument test_records(AppState& state) {
    return TestDocument(state.bank, Json::json_pointer("/土壤养分"));
}

inline void set_changed(AppState& state, bool changed) {
    DataBankTesting::set_changed(state.bank, changed);
}

}  // namespace sendrilo
