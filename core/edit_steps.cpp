#include "core/edit_steps.h"

#include <algorithm>

namespace sendrilo {

namespace {

// The part as far as it is there: the first missing member (which the change creates) or the
// first value of another type (which the change replaces) ends it. `value` receives what the
// part holds now, when anything.
JsonPointer reachable(const Json& document, const JsonPointer& part, const Json** value) {
    std::vector<std::string> tokens;
    for (JsonPointer p = part; !p.empty(); p.pop_back()) tokens.push_back(p.back());
    std::reverse(tokens.begin(), tokens.end());
    const Json* at = &document;
    JsonPointer cut;
    for (const auto& token : tokens) {
        if (at->is_object()) {
            cut /= token;
            auto it = at->find(token);
            if (it == at->end()) {
                at = nullptr;
                break;
            }
            at = &*it;
        } else if (at->is_array() && !token.empty() &&
                   token.find_first_not_of("0123456789") == std::string::npos) {
            const std::size_t index = std::stoull(token);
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

std::optional<Json> value_at(const Json& document, const JsonPointer& part) {
    const Json* value = nullptr;
    reachable(document, part, &value);
    if (!value) return std::nullopt;
    return *value;
}

}  // namespace

void EditSteps::touch(const Json& document, const JsonPointer& part, const std::string& label) {
    const std::uint64_t before = state_;
    state_ = ++next_state_;
    if (!keep_) return;
    if (!open_) open_ = Step{label, {}, before, 0};
    // A new change: what was undone is gone.
    steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(position_), steps_.end());
    const Json* value = nullptr;
    JsonPointer cut = reachable(document, part, &value);
    for (const auto& change : open_->changes)
        if (change.part == cut) return;
    open_->changes.push_back(
        {std::move(cut), value ? std::optional<Json>(*value) : std::nullopt, std::nullopt});
}

void EditSteps::begin(const Json& document, const std::string& label) {
    if (!keep_) return;
    if (open_ && depth_ == 0) close(document);
    if (!open_) open_ = Step{label, {}, state_, 0};
    ++depth_;
}

void EditSteps::end(const Json& document) {
    if (depth_ == 0) return;
    if (--depth_ == 0) close(document);
}

void EditSteps::name(const std::string& label) {
    if (open_) open_->label = label;
}

void EditSteps::close(const Json& document) {
    depth_ = 0;
    if (!open_) return;
    Step step = std::move(*open_);
    open_.reset();
    bool changed = false;
    for (auto& change : step.changes) {
        change.after = value_at(document, change.part);
        changed = changed || change.after != change.before;
    }
    if (!changed) {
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
    if (open_ && !open_->changes.empty()) return open_->label;
    return can_undo() ? steps_[position_ - 1].label : std::string();
}

std::string EditSteps::redo_name() const {
    return can_redo() ? steps_[position_].label : std::string();
}

void EditSteps::put(Json& document, const Change& change, const std::optional<Json>& value) {
    if (change.part.empty()) {
        document = value ? *value : Json::object();
    } else if (value) {
        document[change.part] = *value;
    } else {
        Json& parent = document[change.part.parent_pointer()];
        if (parent.is_object()) parent.erase(change.part.back());
    }
}

bool EditSteps::undo(Json& document) {
    close(document);
    if (!can_undo()) return false;
    const Step& step = steps_[--position_];
    for (auto it = step.changes.rbegin(); it != step.changes.rend(); ++it)
        put(document, *it, it->before);
    state_ = step.state_before;
    return true;
}

bool EditSteps::redo(Json& document) {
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
