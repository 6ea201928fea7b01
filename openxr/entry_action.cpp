// Action entry points: action sets and actions, suggested bindings for the simple controller,
// attaching, syncing from the library's input devices and the hands' tracked bodies, the action
// states, bound sources and their names, and haptics (accepted; the devices have no actuator the
// runtime can drive).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "openxr/action.h"
#include "openxr/entry_guard.h"
#include "openxr/entry_points.h"
#include "openxr/headset.h"
#include "openxr/instance.h"
#include "openxr/interaction_profile.h"
#include "openxr/runtime_state.h"
#include "openxr/session.h"
#include "openxr/space.h"
#include "openxr/two_call.h"
#include "openxr/xr_time.h"
#include "qarnix/sdk.h"
#include "qarnix/user_input.h"

namespace qarnix::openxr {

namespace {

// True only if a NUL lies within the field's `size` bytes, so the string can be compared safely.
bool Terminated(const char* text, size_t size) { return std::memchr(text, '\0', size) != nullptr; }

// The input device ids in the order they were registered: left hand, then right.
std::vector<uint32_t> HandDevices() {
    std::vector<uint32_t> ids;
    IVRUserInput* input = VRUserInput();
    uint32_t count = 0;
    // Two-call listing: first the count, then the entries. Any error, no input interface, or no
    // devices gives an empty list.
    if (input == nullptr || input->ListInputDevices(nullptr, &count) != VRUserInputError_None || count == 0) return ids;
    std::vector<IVRUserInput::InputDeviceEntry> entries(count);
    if (input->ListInputDevices(entries.data(), &count) != VRUserInputError_None) return ids;
    // At most kHands entries are taken, then sorted by id ascending. SyncAction uses the index in
    // this list as the hand index, so index 0 is treated as the left hand.
    for (uint32_t i = 0; i < count && i < kHands; ++i) ids.push_back(entries[i].deviceId);
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool IsAttached(Session& session, const ActionSet& set) {
    const auto& attached = session.AttachedActionSets();
    // Compares set pointers against the session's attached list.
    return std::find(attached.begin(), attached.end(), &set) != attached.end();
}

// Any action type, for AttachedAction.
constexpr XrActionType kAnyActionType = XR_ACTION_TYPE_MAX_ENUM;

// The checks every action getter and haptics call makes, in the order the answers rank: the
// action's handle, its type (unless any will do), its set attached to the session, and the
// subaction path among the action's own.
XrResult AttachedAction(Session& session, XrAction handle, XrActionType type, XrPath subactionPath, Action** action) {
    *action = FindAs<Action>(handle);
    // The checks run in this order, so a bad handle is reported before a type mismatch, and a type
    // mismatch before an unattached set.
    if (*action == nullptr) return XR_ERROR_HANDLE_INVALID;
    if (type != kAnyActionType && (*action)->Type() != type) return XR_ERROR_ACTION_TYPE_MISMATCH;
    if (!IsAttached(session, (*action)->Set())) return XR_ERROR_ACTIONSET_NOT_ATTACHED;
    // A null subaction path always passes, meaning every hand together.
    if (subactionPath != XR_NULL_PATH && !(*action)->HasSubactionPath(subactionPath)) return XR_ERROR_PATH_UNSUPPORTED;
    return XR_SUCCESS;
}

// An xrGetActionState* call: the session, the get info and the state's structure type, the
// attached action of the state's kind; `fill` writes the state from the action's last sync.
template <typename State, typename Fill>
XrResult GetActionState(const char* function, XrSession handle, const XrActionStateGetInfo* info, State* state,
                        XrStructureType stateType, XrActionType actionType, Fill&& fill) {
    // Every check runs inside Guarded, with the session first, then the structure types of info
    // and state, then the attached-action checks. `fill` runs only when all of them pass.
    return Guarded(function, [&]() -> XrResult {
        Session* session = FindAs<Session>(handle);
        if (session == nullptr) return XR_ERROR_HANDLE_INVALID;
        if (info == nullptr || info->type != XR_TYPE_ACTION_STATE_GET_INFO || state == nullptr || state->type != stateType)
            return XR_ERROR_VALIDATION_FAILURE;
        Action* action = nullptr;
        const XrResult found = AttachedAction(*session, info->action, actionType, info->subactionPath, &action);
        if (XR_FAILED(found)) return found;
        // StateFor combines both hands when the subaction path is null.
        fill(action->StateFor(info->subactionPath), *state);
        return XR_SUCCESS;
    });
}

// Spaces of the current session bound to actions about to go.
void ForgetActionSpaces(Instance& instance, const Action* action, const ActionSet* set) {
    // Only spaces of the instance's current session are walked; with no session there is nothing
    // to forget.
    Session* session = instance.CurrentSession();
    if (session == nullptr) return;
    for (auto& space : session->Spaces()) {
        Action* bound = space->BoundAction();
        // Callers pass one of the two as null. Because bound is never null here, a null `action`
        // matches nothing and only the set comparison applies.
        if (bound != nullptr && (bound == action || &bound->Set() == set)) space->ForgetAction();
    }
}

// Rebuilds each hand's state from the action's bindings and stores it under that hand's top-level
// path, even for actions created without subaction paths.
void SyncAction(Action& action, const std::vector<uint32_t>& devices, XrTime now) {
    Instance& instance = action.Set().Owner();
    for (uint32_t hand = 0; hand < kHands; ++hand) {
        const XrPath handPath = instance.Paths().Intern(kHandPaths[hand]);
        // The previous state is read before it is reset, since change detection compares against
        // it.
        ActionState state = action.StateFor(handPath);
        const bool hadState = state.active;
        const bool previous = state.current;
        state = ActionState{};
        for (XrPath binding : action.Bindings()) {
            uint32_t bindingHand = 0;
            const ProfileInput* input = nullptr;
            const std::string* text = instance.Paths().Find(binding);
            // Each binding's path text is parsed back to a hand and a profile input. Bindings for
            // the other hand, or that do not parse, add nothing.
            if (text == nullptr || !FindProfileInput(*text, &bindingHand, &input) || bindingHand != hand) continue;
            if (input->type == XR_ACTION_TYPE_POSE_INPUT) {
                // A pose is active while a tracked body carries the hand, tracked now or not.
                state.active = state.active || Headset::Get().HandLinked(hand);
                continue;
            }
            // A hand with no input device, when fewer devices than hands were listed, or when the
            // session is not focused and the list is empty, gets no button state. Its pose
            // bindings can still make it active.
            if (hand >= devices.size()) continue;
            if (input->buttonSlot == kNoButton) continue;  // haptics carry no state here
            IVRUserInput::ButtonState button;
            // A failed read skips that binding, so it neither activates the state nor changes its
            // value.
            if (VRUserInput()->GetButtonState(devices[hand], input->buttonSlot, &button) != VRUserInputError_None)
                continue;
            state.active = true;
            state.current = state.current || button.pressed != 0;
            // A pressed button counts as at least 1.0. Example: value 0.4 pressed gives 1.0, and
            // not pressed gives 0.4. Several bindings combine by maximum and OR.
            state.value = std::max(state.value, button.pressed != 0 ? std::max(button.value, 1.0f) : button.value);
        }
        // Keeps the value within 0 … 1 even if the device reports more.
        state.value = std::min(state.value, 1.0f);
        // A change is reported only between two active syncs, so the first sync after activation
        // or after ClearStates never reports one.
        state.changed = hadState && state.active && state.current != previous;
        // StateFor here still reads the stored, pre-sync state because SetState has not run yet.
        // An unchanged state keeps its old time; a newly active or inactive state is stamped with
        // `now`.
        state.lastChangeTime = state.changed ? now : (hadState ? action.StateFor(handPath).lastChangeTime : now);
        action.SetState(handPath, state);
    }
}

}  // namespace

XrResult XRAPI_CALL CreateActionSet(XrInstance handle, const XrActionSetCreateInfo* info, XrActionSet* actionSet) {
    return Guarded("xrCreateActionSet", [&]() -> XrResult {
        Instance* instance = FindInstance(handle);
        if (instance == nullptr) return XR_ERROR_HANDLE_INVALID;
        if (info == nullptr || actionSet == nullptr || info->type != XR_TYPE_ACTION_SET_CREATE_INFO)
            return XR_ERROR_VALIDATION_FAILURE;
        // Passing the array size bounds the name check to the fixed-size field of the create info.
        if (!IsValidActionName(info->actionSetName, sizeof info->actionSetName)) return XR_ERROR_PATH_FORMAT_INVALID;
        // The localized name must be terminated within its field and non-empty.
        if (!Terminated(info->localizedActionSetName, sizeof info->localizedActionSetName) ||
            info->localizedActionSetName[0] == '\0')
            return XR_ERROR_LOCALIZED_NAME_INVALID;
        // Each existing set is checked for the same name before the same localized name, so one
        // set matching both reports the name.
        for (const auto& set : instance->ActionSets()) {
            if (set->Name() == info->actionSetName) return XR_ERROR_NAME_DUPLICATED;
            if (set->LocalizedName() == info->localizedActionSetName) return XR_ERROR_LOCALIZED_NAME_DUPLICATED;
        }
        auto set = std::make_unique<ActionSet>(*instance, info->actionSetName, info->localizedActionSetName,
                                               info->priority);
        *actionSet = ToHandle<XrActionSet>(set.get());
        instance->ActionSets().push_back(std::move(set));
        TraceCreated(HandleKind::ActionSet);
        return XR_SUCCESS;
    });
}

XrResult XRAPI_CALL DestroyActionSet(XrActionSet handle) {
    return Guarded("xrDestroyActionSet", [&]() -> XrResult {
        ActionSet* set = FindAs<ActionSet>(handle);
        if (set == nullptr) return XR_ERROR_HANDLE_INVALID;
        Instance& instance = set->Owner();
        // Spaces and the session's attached list drop their pointers to the set before the owning
        // list destroys it and, with it, its actions.
        ForgetActionSpaces(instance, nullptr, set);
        if (Session* session = instance.CurrentSession()) std::erase(session->AttachedActionSets(), set);
        std::erase_if(instance.ActionSets(), [set](const std::unique_ptr<ActionSet>& s) { return s.get() == set; });
        TraceDestroyed(HandleKind::ActionSet);
        return XR_SUCCESS;
    });
}

XrResult XRAPI_CALL CreateAction(XrActionSet handle, const XrActionCreateInfo* info, XrAction* action) {
    return Guarded("xrCreateAction", [&]() -> XrResult {
        ActionSet* set = FindAs<ActionSet>(handle);
        if (set == nullptr) return XR_ERROR_HANDLE_INVALID;
        if (info == nullptr || action == nullptr || info->type != XR_TYPE_ACTION_CREATE_INFO)
            return XR_ERROR_VALIDATION_FAILURE;
        // Once the set is attached it accepts no new actions, and this is checked before the names
        // are validated.
        if (set->Attached()) return XR_ERROR_ACTIONSETS_ALREADY_ATTACHED;
        if (!IsValidActionName(info->actionName, sizeof info->actionName)) return XR_ERROR_PATH_FORMAT_INVALID;
        if (!Terminated(info->localizedActionName, sizeof info->localizedActionName) ||
            info->localizedActionName[0] == '\0')
            return XR_ERROR_LOCALIZED_NAME_INVALID;
        // Only these five action types are accepted; any other value fails validation.
        switch (info->actionType) {
        case XR_ACTION_TYPE_BOOLEAN_INPUT:
        case XR_ACTION_TYPE_FLOAT_INPUT:
        case XR_ACTION_TYPE_VECTOR2F_INPUT:
        case XR_ACTION_TYPE_POSE_INPUT:
        case XR_ACTION_TYPE_VIBRATION_OUTPUT: break;
        default: return XR_ERROR_VALIDATION_FAILURE;
        }
        for (const auto& existing : set->Actions())
            if (existing->Name() == info->actionName) return XR_ERROR_NAME_DUPLICATED;
        // A positive count with a null array is refused before the array is read.
        if (info->countSubactionPaths > 0 && info->subactionPaths == nullptr) return XR_ERROR_VALIDATION_FAILURE;
        std::vector<XrPath> subactionPaths;
        // Each subaction path must be known to the instance, be a top-level user path, and appear
        // only once. A repeated path is refused with XR_ERROR_PATH_UNSUPPORTED.
        for (uint32_t i = 0; i < info->countSubactionPaths; ++i) {
            const std::string* text = set->Owner().Paths().Find(info->subactionPaths[i]);
            if (text == nullptr) return XR_ERROR_PATH_INVALID;
            if (!IsTopLevelUserPath(*text)) return XR_ERROR_PATH_UNSUPPORTED;
            if (std::find(subactionPaths.begin(), subactionPaths.end(), info->subactionPaths[i]) != subactionPaths.end())
                return XR_ERROR_PATH_UNSUPPORTED;
            subactionPaths.push_back(info->subactionPaths[i]);
        }
        auto created = std::make_unique<Action>(*set, info->actionName, info->actionType, std::move(subactionPaths));
        *action = ToHandle<XrAction>(created.get());
        set->Actions().push_back(std::move(created));
        TraceCreated(HandleKind::Action);
        return XR_SUCCESS;
    });
}

XrResult XRAPI_CALL DestroyAction(XrAction handle) {
    return Guarded("xrDestroyAction", [&]() -> XrResult {
        Action* action = FindAs<Action>(handle);
        if (action == nullptr) return XR_ERROR_HANDLE_INVALID;
        ActionSet& set = action->Set();
        // Spaces bound to this action forget it before erasing the owning unique_ptr destroys the
        // action.
        ForgetActionSpaces(set.Owner(), action, nullptr);
        std::erase_if(set.Actions(), [action](const std::unique_ptr<Action>& a) { return a.get() == action; });
        TraceDestroyed(HandleKind::Action);
        return XR_SUCCESS;
    });
}

XrResult XRAPI_CALL SuggestInteractionProfileBindings(XrInstance handle,
                                                      const XrInteractionProfileSuggestedBinding* suggested) {
    return Guarded("xrSuggestInteractionProfileBindings", [&]() -> XrResult {
        Instance* instance = FindInstance(handle);
        if (instance == nullptr) return XR_ERROR_HANDLE_INVALID;
        // An empty suggestion, or a null array, is refused.
        if (suggested == nullptr || suggested->type != XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING ||
            suggested->countSuggestedBindings == 0 || suggested->suggestedBindings == nullptr)
            return XR_ERROR_VALIDATION_FAILURE;
        const std::string* profile = instance->Paths().Find(suggested->interactionProfile);
        if (profile == nullptr) return XR_ERROR_PATH_INVALID;
        // Profiles of other controllers are accepted and left unused, as for hardware not present.
        const bool served = *profile == kSimpleControllerProfile;
        std::vector<std::pair<Action*, XrPath>> bindings;
        // Every binding is validated, even for unserved profiles: the action handle, that its set
        // is not attached yet, and that the path is known. Only the served profile goes on to map
        // paths to inputs.
        for (uint32_t i = 0; i < suggested->countSuggestedBindings; ++i) {
            const XrActionSuggestedBinding& b = suggested->suggestedBindings[i];
            Action* action = FindAs<Action>(b.action);
            if (action == nullptr) return XR_ERROR_HANDLE_INVALID;
            if (action->Set().Attached()) return XR_ERROR_ACTIONSETS_ALREADY_ATTACHED;
            const std::string* path = instance->Paths().Find(b.binding);
            if (path == nullptr) return XR_ERROR_PATH_INVALID;
            if (!served) continue;
            uint32_t hand = 0;
            const ProfileInput* input = nullptr;
            // For the served profile, a path that names no simple-controller input fails the whole
            // call.
            if (!FindProfileInput(*path, &hand, &input)) return XR_ERROR_PATH_UNSUPPORTED;
            // A binding whose input does not fit the action's type is left out without an error.
            if (BindingFits(action->Type(), *input)) bindings.emplace_back(action, b.binding);
        }
        if (!served) return XR_SUCCESS;
        // A new suggestion for the profile replaces the previous one.
        for (const auto& set : instance->ActionSets())
            for (const auto& action : set->Actions()) action->Bindings().clear();
        for (auto& [action, path] : bindings) action->Bindings().push_back(path);
        // Recorded so that attaching later assigns the profile to the hands.
        instance->SetSuggestedBindings();
        return XR_SUCCESS;
    });
}

XrResult XRAPI_CALL AttachSessionActionSets(XrSession handle, const XrSessionActionSetsAttachInfo* info) {
    return Guarded("xrAttachSessionActionSets", [&]() -> XrResult {
        Session* session = FindAs<Session>(handle);
        if (session == nullptr) return XR_ERROR_HANDLE_INVALID;
        if (info == nullptr || info->type != XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO || info->countActionSets == 0 ||
            info->actionSets == nullptr)
            return XR_ERROR_VALIDATION_FAILURE;
        // Attaching succeeds once per session; a second call is refused.
        if (session->ActionSetsAttached()) return XR_ERROR_ACTIONSETS_ALREADY_ATTACHED;
        std::vector<ActionSet*> sets;
        // All handles are checked before any set is marked, so a bad handle leaves nothing
        // attached.
        for (uint32_t i = 0; i < info->countActionSets; ++i) {
            ActionSet* set = FindAs<ActionSet>(info->actionSets[i]);
            if (set == nullptr) return XR_ERROR_HANDLE_INVALID;
            sets.push_back(set);
        }
        // Marking a set attached makes CreateAction and SuggestInteractionProfileBindings refuse
        // further changes to it.
        for (ActionSet* set : sets) set->SetAttached();
        session->AttachedActionSets() = sets;
        session->SetActionSetsAttached();
        Instance& instance = session->Owner();
        // Without earlier suggested bindings the hands get no profile and no profile-changed event
        // is queued.
        if (instance.HasSuggestedBindings()) {
            const XrPath profile = instance.Paths().Intern(kSimpleControllerProfile);
            for (uint32_t hand = 0; hand < kHands; ++hand) session->SetHandProfile(hand, profile);
            XrEventDataInteractionProfileChanged event{XR_TYPE_EVENT_DATA_INTERACTION_PROFILE_CHANGED};
            event.session = handle;
            instance.Events().Push(event);
        }
        return XR_SUCCESS;
    });
}

XrResult XRAPI_CALL GetCurrentInteractionProfile(XrSession handle, XrPath topLevelUserPath,
                                                 XrInteractionProfileState* profile) {
    return Guarded("xrGetCurrentInteractionProfile", [&]() -> XrResult {
        Session* session = FindAs<Session>(handle);
        if (session == nullptr) return XR_ERROR_HANDLE_INVALID;
        if (profile == nullptr || profile->type != XR_TYPE_INTERACTION_PROFILE_STATE) return XR_ERROR_VALIDATION_FAILURE;
        if (!session->ActionSetsAttached()) return XR_ERROR_ACTIONSET_NOT_ATTACHED;
        const std::string* path = session->Owner().Paths().Find(topLevelUserPath);
        if (path == nullptr) return XR_ERROR_PATH_INVALID;
        if (!IsTopLevelUserPath(*path)) return XR_ERROR_PATH_UNSUPPORTED;
        // Paths other than the two hands report XR_NULL_PATH. The hands report whatever the
        // session recorded at attach time.
        profile->interactionProfile = XR_NULL_PATH;
        for (uint32_t hand = 0; hand < kHands; ++hand)
            if (*path == kHandPaths[hand]) profile->interactionProfile = session->HandProfile(hand);
        return XR_SUCCESS;
    });
}

XrResult XRAPI_CALL SyncActions(XrSession handle, const XrActionsSyncInfo* info) {
    return Guarded("xrSyncActions", [&]() -> XrResult {
        Session* session = FindAs<Session>(handle);
        if (session == nullptr) return XR_ERROR_HANDLE_INVALID;
        if (info == nullptr || info->type != XR_TYPE_ACTIONS_SYNC_INFO ||
            (info->countActiveActionSets > 0 && info->activeActionSets == nullptr))
            return XR_ERROR_VALIDATION_FAILURE;
        auto& attached = session->AttachedActionSets();
        std::vector<ActionSet*> active;
        // The active list is validated whole before any state changes. A non-null subaction path
        // is only checked for form; syncing always covers both hands.
        for (uint32_t i = 0; i < info->countActiveActionSets; ++i) {
            ActionSet* set = FindAs<ActionSet>(info->activeActionSets[i].actionSet);
            if (set == nullptr) return XR_ERROR_HANDLE_INVALID;
            if (!IsAttached(*session, *set)) return XR_ERROR_ACTIONSET_NOT_ATTACHED;
            const XrPath sub = info->activeActionSets[i].subactionPath;
            if (sub != XR_NULL_PATH) {
                const std::string* text = session->Owner().Paths().Find(sub);
                if (text == nullptr) return XR_ERROR_PATH_INVALID;
                if (!IsTopLevelUserPath(*text)) return XR_ERROR_PATH_UNSUPPORTED;
            }
            active.push_back(set);
        }
        const bool focused = session->State() == XR_SESSION_STATE_FOCUSED;
        // Devices are listed only when focused. Otherwise the empty list and the ClearStates
        // branch below leave every action inactive.
        const std::vector<uint32_t> devices = focused ? HandDevices() : std::vector<uint32_t>{};
        const XrTime now = NowXrTime();
        // Each attached set is walked. Sets left out of the active list are cleared, so their
        // actions read as inactive until a later sync names them.
        for (ActionSet* set : attached) {
            const bool syncs = focused && std::find(active.begin(), active.end(), set) != active.end();
            for (auto& action : set->Actions()) {
                if (syncs)
                    SyncAction(*action, devices, now);
                else
                    action->ClearStates();
            }
        }
        // When not focused the states are still cleared, and the call reports the success code
        // XR_SESSION_NOT_FOCUSED.
        return focused ? XR_SUCCESS : XR_SESSION_NOT_FOCUSED;
    });
}

XrResult XRAPI_CALL GetActionStateBoolean(XrSession handle, const XrActionStateGetInfo* info,
                                          XrActionStateBoolean* state) {
    return GetActionState("xrGetActionStateBoolean", handle, info, state, XR_TYPE_ACTION_STATE_BOOLEAN,
                          XR_ACTION_TYPE_BOOLEAN_INPUT, [](const ActionState& s, XrActionStateBoolean& out) {
                              out.currentState = s.current ? XR_TRUE : XR_FALSE;
                              out.changedSinceLastSync = s.changed ? XR_TRUE : XR_FALSE;
                              // An inactive action reports a change time of 0 rather than its
                              // stored stamp.
                              out.lastChangeTime = s.active ? s.lastChangeTime : 0;
                              out.isActive = s.active ? XR_TRUE : XR_FALSE;
                          });
}

XrResult XRAPI_CALL GetActionStateFloat(XrSession handle, const XrActionStateGetInfo* info, XrActionStateFloat* state) {
    return GetActionState("xrGetActionStateFloat", handle, info, state, XR_TYPE_ACTION_STATE_FLOAT,
                          XR_ACTION_TYPE_FLOAT_INPUT, [](const ActionState& s, XrActionStateFloat& out) {
                              // An inactive float action reads 0 whatever value was stored.
                              out.currentState = s.active ? s.value : 0.0f;
                              out.changedSinceLastSync = s.changed ? XR_TRUE : XR_FALSE;
                              out.lastChangeTime = s.active ? s.lastChangeTime : 0;
                              out.isActive = s.active ? XR_TRUE : XR_FALSE;
                          });
}

XrResult XRAPI_CALL GetActionStateVector2f(XrSession handle, const XrActionStateGetInfo* info,
                                           XrActionStateVector2f* state) {
    // The simple controller has no two-axis input.
    return GetActionState("xrGetActionStateVector2f", handle, info, state, XR_TYPE_ACTION_STATE_VECTOR2F,
                          XR_ACTION_TYPE_VECTOR2F_INPUT, [](const ActionState&, XrActionStateVector2f& out) {
                              // Always inactive and zero, since no sync ever produces a two-axis
                              // value.
                              out.currentState = {0.0f, 0.0f};
                              out.changedSinceLastSync = XR_FALSE;
                              out.lastChangeTime = 0;
                              out.isActive = XR_FALSE;
                          });
}

XrResult XRAPI_CALL GetActionStatePose(XrSession handle, const XrActionStateGetInfo* info, XrActionStatePose* state) {
    return GetActionState("xrGetActionStatePose", handle, info, state, XR_TYPE_ACTION_STATE_POSE,
                          XR_ACTION_TYPE_POSE_INPUT,
                          [](const ActionState& s, XrActionStatePose& out) { out.isActive = s.active ? XR_TRUE : XR_FALSE; });
}

XrResult XRAPI_CALL EnumerateBoundSourcesForAction(XrSession handle, const XrBoundSourcesForActionEnumerateInfo* info,
                                                   uint32_t capacity, uint32_t* count, XrPath* sources) {
    return Guarded("xrEnumerateBoundSourcesForAction", [&]() -> XrResult {
        Session* session = FindAs<Session>(handle);
        if (session == nullptr) return XR_ERROR_HANDLE_INVALID;
        if (info == nullptr || info->type != XR_TYPE_BOUND_SOURCES_FOR_ACTION_ENUMERATE_INFO)
            return XR_ERROR_VALIDATION_FAILURE;
        Action* action = nullptr;
        // Any action type is accepted and no subaction path is checked. The answer lists the
        // action's bindings with the usual two-call sizing.
        const XrResult found = AttachedAction(*session, info->action, kAnyActionType, XR_NULL_PATH, &action);
        if (XR_FAILED(found)) return found;
        return EnumerateValues(action->Bindings(), capacity, count, sources);
    });
}

XrResult XRAPI_CALL GetInputSourceLocalizedName(XrSession handle, const XrInputSourceLocalizedNameGetInfo* info,
                                                uint32_t capacity, uint32_t* count, char* buffer) {
    return Guarded("xrGetInputSourceLocalizedName", [&]() -> XrResult {
        Session* session = FindAs<Session>(handle);
        if (session == nullptr) return XR_ERROR_HANDLE_INVALID;
        if (info == nullptr || info->type != XR_TYPE_INPUT_SOURCE_LOCALIZED_NAME_GET_INFO) return XR_ERROR_VALIDATION_FAILURE;
        constexpr XrInputSourceLocalizedNameFlags kAll = XR_INPUT_SOURCE_LOCALIZED_NAME_USER_PATH_BIT |
                                                         XR_INPUT_SOURCE_LOCALIZED_NAME_INTERACTION_PROFILE_BIT |
                                                         XR_INPUT_SOURCE_LOCALIZED_NAME_COMPONENT_BIT;
        // The request must name at least one component and no unknown bits.
        if (info->whichComponents == 0 || (info->whichComponents & ~kAll) != 0) return XR_ERROR_VALIDATION_FAILURE;
        if (!session->ActionSetsAttached()) return XR_ERROR_ACTIONSET_NOT_ATTACHED;
        const std::string* path = session->Owner().Paths().Find(info->sourcePath);
        if (path == nullptr) return XR_ERROR_PATH_INVALID;
        uint32_t hand = 0;
        const ProfileInput* input = nullptr;
        // Only simple-controller input paths have names; any other known path is refused as
        // unsupported.
        if (!FindProfileInput(*path, &hand, &input)) return XR_ERROR_PATH_UNSUPPORTED;
        std::string name;
        // The parts are joined by single spaces in the fixed order user path, profile, component.
        // Example: all three bits on a left-hand source give "Left Hand Simple Controller "
        // followed by the input's own name.
        auto add = [&name](const char* part) {
            if (!name.empty()) name += ' ';
            name += part;
        };
        // Any hand other than 0 is named the right hand.
        if (info->whichComponents & XR_INPUT_SOURCE_LOCALIZED_NAME_USER_PATH_BIT) add(hand == 0 ? "Left Hand" : "Right Hand");
        if (info->whichComponents & XR_INPUT_SOURCE_LOCALIZED_NAME_INTERACTION_PROFILE_BIT) add("Simple Controller");
        if (info->whichComponents & XR_INPUT_SOURCE_LOCALIZED_NAME_COMPONENT_BIT) add(input->localizedName);
        // Two-call string output; the count includes the terminator as EnumerateString sizes it.
        return EnumerateString(name.c_str(), capacity, count, buffer);
    });
}

XrResult XRAPI_CALL ApplyHapticFeedback(XrSession handle, const XrHapticActionInfo* info,
                                        const XrHapticBaseHeader* feedback) {
    return Guarded("xrApplyHapticFeedback", [&]() -> XrResult {
        Session* session = FindAs<Session>(handle);
        if (session == nullptr) return XR_ERROR_HANDLE_INVALID;
        // Only the vibration structure is accepted as feedback.
        if (info == nullptr || info->type != XR_TYPE_HAPTIC_ACTION_INFO || feedback == nullptr ||
            feedback->type != XR_TYPE_HAPTIC_VIBRATION)
            return XR_ERROR_VALIDATION_FAILURE;
        Action* action = nullptr;
        const XrResult found =
            AttachedAction(*session, info->action, XR_ACTION_TYPE_VIBRATION_OUTPUT, info->subactionPath, &action);
        if (XR_FAILED(found)) return found;
        // Nothing is sent to a device. Once the checks pass, the result depends only on whether
        // the session is focused.
        return session->State() == XR_SESSION_STATE_FOCUSED ? XR_SUCCESS : XR_SESSION_NOT_FOCUSED;
    });
}

XrResult XRAPI_CALL StopHapticFeedback(XrSession handle, const XrHapticActionInfo* info) {
    return Guarded("xrStopHapticFeedback", [&]() -> XrResult {
        Session* session = FindAs<Session>(handle);
        if (session == nullptr) return XR_ERROR_HANDLE_INVALID;
        if (info == nullptr || info->type != XR_TYPE_HAPTIC_ACTION_INFO) return XR_ERROR_VALIDATION_FAILURE;
        // The subaction path is checked as for applying: stopping an unknown hand is refused too.
        Action* action = nullptr;
        const XrResult found =
            AttachedAction(*session, info->action, XR_ACTION_TYPE_VIBRATION_OUTPUT, info->subactionPath, &action);
        if (XR_FAILED(found)) return found;
        // As with applying, a valid stop reports XR_SESSION_NOT_FOCUSED when the session is not
        // focused.
        return session->State() == XR_SESSION_STATE_FOCUSED ? XR_SUCCESS : XR_SESSION_NOT_FOCUSED;
    });
}

}  // namespace qarnix::openxr
