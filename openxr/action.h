// Action sets and actions: the application's named inputs, their subaction paths, the
// bindings it suggested, and the states the last xrSyncActions gave them.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include <openxr/openxr.h>

#include "openxr/handles.h"

namespace qarnix::openxr {

class Instance;
class ActionSet;

// The state of an action for one of its subaction paths (or for all of them, at index 0
// when it has none).
struct ActionState {
    bool active = false;
    bool current = false;
    float value = 0.0f;  // float actions: 0 … 1
    bool changed = false;
    XrTime lastChangeTime = 0;
};

class Action : public HandleObject {
public:
    static constexpr HandleKind kHandleKind = HandleKind::Action;

    Action(ActionSet& set, std::string name, XrActionType type, std::vector<XrPath> subactionPaths);

    ActionSet& Set() const { return set_; }
    const std::string& Name() const { return name_; }
    XrActionType Type() const { return type_; }
    bool HasSubactionPath(XrPath path) const;
    const std::vector<XrPath>& SubactionPaths() const { return subactionPaths_; }

    // Suggested bindings for the one profile the runtime serves (input source paths).
    std::vector<XrPath>& Bindings() { return bindings_; }
    // The state for a subaction path (XR_NULL_PATH: all of them together).
    ActionState StateFor(XrPath subactionPath) const;
    void SetState(XrPath topLevelPath, const ActionState& state);
    void ClearStates();

private:
    ActionSet& set_;
    std::string name_;
    XrActionType type_;
    std::vector<XrPath> subactionPaths_;
    std::vector<XrPath> bindings_;
    std::vector<std::pair<XrPath, ActionState>> states_;  // by top-level user path
};

class ActionSet : public HandleObject {
public:
    static constexpr HandleKind kHandleKind = HandleKind::ActionSet;

    ActionSet(Instance& instance, std::string name, std::string localizedName, uint32_t priority);
    ~ActionSet() override;

    Instance& Owner() const { return instance_; }
    const std::string& Name() const { return name_; }
    const std::string& LocalizedName() const { return localizedName_; }
    bool Attached() const { return attached_; }
    void SetAttached() { attached_ = true; }
    std::vector<std::unique_ptr<Action>>& Actions() { return actions_; }

private:
    Instance& instance_;
    std::string name_;
    std::string localizedName_;
    uint32_t priority_;
    bool attached_ = false;
    std::vector<std::unique_ptr<Action>> actions_;
};

// Action and action set names: non-empty, lower-case letters, digits, '-', '_' and '.'.
bool IsValidActionName(const char* name, size_t size);

}  // namespace qarnix::openxr
