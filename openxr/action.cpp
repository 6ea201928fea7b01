// Action and ActionSet.
#include "openxr/action.h"

#include <algorithm>
#include <cstring>

namespace qarnix::openxr {

// The set is held by reference, so an action must not outlive the ActionSet passed in; the sets
// own their actions through their actions_ vector.
Action::Action(ActionSet& set, std::string name, XrActionType type, std::vector<XrPath> subactionPaths)
    : HandleObject(kHandleKind), set_(set), name_(std::move(name)), type_(type),
      subactionPaths_(std::move(subactionPaths)) {}

// Linear search over the action's own subaction paths; an action created with none answers false
// for every path.
bool Action::HasSubactionPath(XrPath path) const {
    return std::find(subactionPaths_.begin(), subactionPaths_.end(), path) != subactionPaths_.end();
}

// XR_NULL_PATH combines every stored hand entry; a named path reads only its own entry. Inactive
// entries are skipped, so if none match the result is a default, inactive state. Example: left
// held at value 1.0, right released at 0.3, both active, gives current true and value 1.0.
ActionState Action::StateFor(XrPath subactionPath) const {
    ActionState combined;
    for (const auto& [path, state] : states_) {
        if (subactionPath != XR_NULL_PATH && path != subactionPath) continue;
        if (!state.active) continue;
        // Boolean inputs combine with OR; the latest change gives the time stamp.
        combined.changed = combined.changed || state.changed;
        combined.current = combined.current || state.current;
        combined.value = std::max(combined.value, state.value);
        combined.lastChangeTime = std::max(combined.lastChangeTime, state.lastChangeTime);
        combined.active = true;
    }
    return combined;
}

// Keeps at most one entry per top-level path: an existing entry is overwritten in place, otherwise
// a new one is appended.
void Action::SetState(XrPath topLevelPath, const ActionState& state) {
    for (auto& [path, existing] : states_) {
        if (path == topLevelPath) {
            existing = state;
            return;
        }
    }
    states_.emplace_back(topLevelPath, state);
}

// Entries are reset but kept, so StateFor then reports inactive and the next SyncAction sees
// hadState false and reports no change.
void Action::ClearStates() {
    for (auto& entry : states_) entry.second = ActionState{};
}

ActionSet::ActionSet(Instance& instance, std::string name, std::string localizedName, uint32_t priority)
    : HandleObject(kHandleKind), instance_(instance), name_(std::move(name)), localizedName_(std::move(localizedName)),
      priority_(priority) {
    (void)priority_;
}

ActionSet::~ActionSet() = default;

// The terminator must lie within `size` bytes before the characters are walked, so the loop never
// reads past the fixed-size name field. Example: "grab_object" passes and "Grab" fails on the
// capital letter.
bool IsValidActionName(const char* name, size_t size) {
    if (name == nullptr || std::memchr(name, '\0', size) == nullptr || name[0] == '\0') return false;
    for (const char* c = name; *c != '\0'; ++c) {
        const bool ok = (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == '-' || *c == '_' || *c == '.';
        if (!ok) return false;
    }
    return true;
}

}  // namespace qarnix::openxr
