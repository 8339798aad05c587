#pragma once
// The undoable steps of the data bank's content. Before a part of the document is changed, its value is
// kept (a missing part counts as absent); when the step closes, the part's value then is kept
// too. Undo puts the kept values back in reverse order, redo the later ones in order, so that the
// document's bytes are those before or after the step. Parts may nest and repeat within a step.
//
// Every change also moves the document's state number; undo and redo give back the number of the
// state they reach, so that "as last saved" is known by number alone.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/databank/bank_file.h"

namespace sendrilo {

using JsonPointer = Json::json_pointer;

class EditSteps {
  public:
    // At most this many steps are kept; the oldest go first.
    static constexpr std::size_t kLimit = 100;

    // A part of `document` is about to change. Opens a step named `label` when none is open.
    void touch(const BankContent& document, const JsonPointer& part, const std::string& label);
    // The next changes up to the matching end() are one step. Nested groups join the outer one.
    void begin(const BankContent& document, const std::string& label);
    void end(const BankContent& document);
    // Names the open step (the last name given wins).
    void name(const std::string& label);
    // Closes the open step, however deep its groups: its parts' values now are kept. A step that
    // changed nothing is dropped and the state number goes back to the one before it.
    void close(const BankContent& document);
    bool open() const { return open_.has_value(); }
    bool grouped() const { return depth_ > 0; }

    bool can_undo() const { return position_ > 0; }
    bool can_redo() const { return position_ < steps_.size(); }
    // The name of the step undo or redo would take (the open one first); empty when there is none.
    std::string undo_name() const;
    std::string redo_name() const;
    // Close the open step first; false when there is nothing to undo or redo.
    bool undo(BankContent& document);
    bool redo(BankContent& document);

    // Drops every step (a new document was loaded); the state number stays.
    void clear();
    // Changes stop being kept (a command line run); the state number still moves.
    void keep(bool on);

    std::uint64_t state() const { return state_; }

  private:
    // A part's value: JSON, or for the records and the whole content the table too (copies
    // of a table share its rows, so keeping one costs little).
    struct Value {
        Json json;
        std::optional<RecordTable> table;
        bool operator==(const Value& other) const {
            return json == other.json && table == other.table;
        }
    };
    struct Change {
        JsonPointer part;
        std::optional<Value> before, after;
    };
    struct Step {
        std::string label;
        std::vector<Change> changes;
        std::uint64_t state_before = 0, state_after = 0;
    };
    static std::optional<Value> value_at(const BankContent& content, const JsonPointer& part);
    // The part as far as it is there (see edit_steps.cpp).
    static JsonPointer cut(const BankContent& content, const JsonPointer& part);
    static void put(BankContent& document, const Change& change, const std::optional<Value>& value);

    std::deque<Step> steps_;
    std::size_t position_ = 0;  // steps before it are done
    std::optional<Step> open_;
    int depth_ = 0;
    std::uint64_t state_ = 0, next_state_ = 0;
    bool keep_ = true;
};

}  // namespace sendrilo
