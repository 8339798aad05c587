/*
 * Keeps an undo and redo history as the values of changed parts before and after each step. A
 * touch, made before the document changes, stores the old value in the open step; closing reads
 * the new values and appends the step, and undo or redo writes one side back. The position splits
 * the list into done and undone steps. Records held as a table live outside the JSON sections, so
 * lookups and writes first check whether a pointer leads there.
 */
#include "core/databank/edit_steps.h"

#include <algorithm>

namespace sendrilo {

namespace {

// The part's tokens from the top down.
std::vector<std::string> tokens_of(JsonPointer part) {
    std::vector<std::string> tokens;
    for (; !part.empty(); part.pop_back()) tokens.push_back(part.back());
    std::reverse(tokens.begin(), tokens.end());
    return tokens;
}

// A token that names an array element.
std::optional<std::size_t> index_token(const std::string& token) {
    if (token.empty() || token.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoull(token);
}

// The part as far as it is there: the first missing member (which the change creates) or the
// first value of another type (which the change replaces) ends it. `value` receives what the
// part holds now, when anything.
JsonPointer reachable(const Json& document, const JsonPointer& part, const Json** value) {
    // For /a/b/c with a = {}, the walk stops at the missing b: the cut is /a/b and the value null,
    // so undo removes b whole. With a = 5 it stops at /a and the value is 5, which the change
    // would overwrite.
    const Json* at = &document;
    JsonPointer cut;
    for (const auto& token : tokens_of(part)) {
        if (at->is_object()) {
            cut /= token;
            auto it = at->find(token);
            if (it == at->end()) {
                at = nullptr;
                break;
            }
            at = &*it;
        } else if (const auto i = at->is_array() ? index_token(token) : std::nullopt) {
            const std::size_t index = *i;
            cut /= index;
            if (index >= at->size()) {
                at = nullptr;
                break;
            }
            at = &(*at)[index];
        } else {
            break;
        }
    }
    *value = at;
    return cut;
}

// The records' part and the index of one record under it, when `part` is one of those and the
// content holds the records as a table.
bool records_part(const BankContent& content, const JsonPointer& part, std::size_t* index,
                  bool* whole) {
    if (!content.records || part.empty()) return false;
    const auto tokens = tokens_of(part);
    // A path inside a record is not matched. With the null that put() leaves under the records
    // key, reachable() stops at that key, so cut() widens such a path to the whole table.
    if (tokens.front() != kRecordsKey || tokens.size() > 2) return false;
    *whole = tokens.size() == 1;
    if (*whole) return true;
    const auto i = index_token(tokens.back());
    if (i) *index = *i;
    return i.has_value();
}

}  // namespace

std::optional<EditSteps::Value> EditSteps::value_at(const BankContent& content,
                                                    const JsonPointer& part) {
    if (part.empty()) return Value{content.sections, content.records};
    std::size_t index = 0;
    bool whole = false;
    if (records_part(content, part, &index, &whole)) {
        if (whole) return Value{Json(), content.records};
        // An index past the end counts as absent, like a missing member.
        if (index >= content.records->size()) return std::nullopt;
        return Value{(*content.records)[index], std::nullopt};
    }
    const Json* value = nullptr;
    reachable(content.sections, part, &value);
    if (!value) return std::nullopt;
    return Value{*value, std::nullopt};
}

JsonPointer EditSteps::cut(const BankContent& content, const JsonPointer& part) {
    std::size_t index = 0;
    bool whole = false;
    // Returned uncut, because the rows are not in the sections that reachable() walks.
    if (part.empty() || records_part(content, part, &index, &whole)) return part;
    const Json* value = nullptr;
    return reachable(content.sections, part, &value);
}


void EditSteps::touch(const BankContent& document, const JsonPointer& part, const std::string& label) {
    const std::uint64_t before = state_;
    // Numbers are not reused: undo from state 5 back to 4 and a new change gives 6, so a save made
    // at 5 is not mistaken for the new content.
    state_ = ++next_state_;
    if (!keep_) return;
    if (!open_) open_ = Step{label, {}, before, 0};
    // A new change: what was undone is gone.
    steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(position_), steps_.end());
    JsonPointer at = cut(document, part);
    // The first touch of a part holds its value from before the step; a later one would record a
    // value the step itself made.
    for (const auto& change : open_->changes)
        if (change.part == at) return;
    auto was = value_at(document, at);
    open_->changes.push_back(Change{std::move(at), std::move(was), std::nullopt});
}

void EditSteps::begin(const BankContent& document, const std::string& label) {
    if (!keep_) return;
    // A step left open by a lone touch() is finished first, so it does not merge into the group.
    if (open_ && depth_ == 0) close(document);
    if (!open_) open_ = Step{label, {}, state_, 0};
    ++depth_;
}

void EditSteps::end(const BankContent& document) {
    // close() may have ended the group already, as undo() does; the end() that follows is then
    // ignored.
    if (depth_ == 0) return;
    if (--depth_ == 0) close(document);
}

void EditSteps::name(const std::string& label) {
    if (open_) open_->label = label;
}

void EditSteps::close(const BankContent& document) {
    depth_ = 0;
    if (!open_) return;
    Step step = std::move(*open_);
    open_.reset();
    bool changed = false;
    for (auto& change : step.changes) {
        // Read for all parts at the same moment, so nested parts agree with each other.
        change.after = value_at(document, change.part);
        changed = changed || change.after != change.before;
    }
    if (!changed) {
        // Only the current number goes back; the counter behind it does not.
        state_ = step.state_before;
        return;
    }
    step.state_after = state_;
    steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(position_), steps_.end());
    steps_.push_back(std::move(step));
    if (steps_.size() > kLimit) steps_.pop_front();
    position_ = steps_.size();
}

std::string EditSteps::undo_name() const {
    // undo() closes the open step and then takes it, so its name comes first.
    if (open_ && !open_->changes.empty()) return open_->label;
    return can_undo() ? steps_[position_ - 1].label : std::string();
}

std::string EditSteps::redo_name() const {
    return can_redo() ? steps_[position_].label : std::string();
}

void EditSteps::put(BankContent& document, const Change& change,
                    const std::optional<Value>& value) {
    if (change.part.empty()) {
        document.sections = value ? value->json : Json::object();
        document.records = value ? value->table : std::nullopt;
        return;
    }
    std::size_t index = 0;
    bool whole = false;
    if (records_part(document, change.part, &index, &whole) && !whole) {
        // A row is only replaced here, so a change in the number of rows has to be touched as the
        // whole table.
        if (value && index < document.records->size()) document.records->replace(index, value->json);
        return;
    }
    Json& sections = document.sections;
    if (change.part == JsonPointer("/" + std::string(kRecordsKey))) {
        // The records' section: a table, or JSON of another type, or absent.
        document.records.reset();
        if (value && value->table) {
            document.records = value->table;
            // The table holds the rows; the key stays among the sections with null as its value.
            sections[kRecordsKey] = nullptr;
            return;
        }
    }
    if (value) {
        sections[change.part] = value->json;
    } else {
        // Absent on this side of the step: the member is taken out of its parent rather than set
        // to null.
        Json& parent = sections[change.part.parent_pointer()];
        if (parent.is_object()) parent.erase(change.part.back());
    }
}

bool EditSteps::undo(BankContent& document) {
    close(document);
    if (!can_undo()) return false;
    const Step& step = steps_[--position_];
    // Reverse order matters for nested parts. If /a was kept as {b:1} and /a/b later as 2, going
    // backwards sets b to 2 and then /a to {b:1}; going forwards would end with b = 2.
    for (auto it = step.changes.rbegin(); it != step.changes.rend(); ++it)
        put(document, *it, it->before);
    state_ = step.state_before;
    return true;
}

bool EditSteps::redo(BankContent& document) {
    // An open step that changed something becomes the newest one here, which leaves nothing to
    // redo.
    close(document);
    if (!can_redo()) return false;
    const Step& step = steps_[position_++];
    for (const auto& change : step.changes) put(document, change, change.after);
    state_ = step.state_after;
    return true;
}

void EditSteps::clear() {
    steps_.clear();
    position_ = 0;
    open_.reset();
    depth_ = 0;
}

void EditSteps::keep(bool on) {
    keep_ = on;
    if (!on) clear();
}

}  // namespace sendrilo
