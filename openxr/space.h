// An XrSpace: a reference space (VIEW, LOCAL, STAGE) or an action space (a pose action of a
// controller), each with its offset pose. Every space is located through the stage frame,
// the tracking system's own.
#pragma once
#include <openxr/openxr.h>

#include "openxr/handles.h"

namespace qarnix::openxr {

class Session;
class Action;

class Space : public HandleObject {
public:
    static constexpr HandleKind kHandleKind = HandleKind::Space;

    Space(Session& session, XrReferenceSpaceType type, const XrPosef& offset);
    Space(Session& session, Action& action, XrPath subactionPath, const XrPosef& offset);

    Session& Owner() const { return session_; }
    bool IsReference() const { return action_ == nullptr; }
    XrReferenceSpaceType ReferenceType() const { return type_; }
    Action* BoundAction() const { return action_; }
    void ForgetAction() { action_ = nullptr; }

    // This space's pose in the stage frame at `time`, with the location flags it earns;
    // flags 0 when it cannot be located.
    XrSpaceLocationFlags LocateInStage(XrTime time, XrPosef* pose) const;

private:
    // An action space: the first hand (left, then right) of its subaction path whose pose the
    // action took at the last sync.
    XrSpaceLocationFlags LocateHandInStage(XrTime time, XrPosef* pose) const;

    Session& session_;
    XrReferenceSpaceType type_ = XR_REFERENCE_SPACE_TYPE_STAGE;
    Action* action_ = nullptr;
    XrPath subactionPath_ = XR_NULL_PATH;
    XrPosef offset_;
};

// `space` located in `base` at `time`: pose and flags as xrLocateSpace reports them.
XrSpaceLocationFlags LocateSpaceIn(const Space& space, const Space& base, XrTime time, XrPosef* pose);

inline constexpr XrSpaceLocationFlags kAllLocationFlags =
    XR_SPACE_LOCATION_ORIENTATION_VALID_BIT | XR_SPACE_LOCATION_POSITION_VALID_BIT |
    XR_SPACE_LOCATION_ORIENTATION_TRACKED_BIT | XR_SPACE_LOCATION_POSITION_TRACKED_BIT;

}  // namespace qarnix::openxr
