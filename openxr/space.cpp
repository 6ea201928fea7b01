// Locating spaces through the stage frame: reference spaces from the head and the stage, action
// spaces from the tracked body of the hand their action follows.
#include "openxr/space.h"

#include "openxr/action.h"
#include "openxr/frame_conversion.h"
#include "openxr/headset.h"
#include "openxr/instance.h"
#include "openxr/interaction_profile.h"
#include "openxr/session.h"

namespace qarnix::openxr {

Space::Space(Session& session, XrReferenceSpaceType type, const XrPosef& offset)
    : HandleObject(kHandleKind), session_(session), type_(type), offset_(offset) {}

Space::Space(Session& session, Action& action, XrPath subactionPath, const XrPosef& offset)
    : HandleObject(kHandleKind), session_(session), action_(&action), subactionPath_(subactionPath), offset_(offset) {}

XrSpaceLocationFlags Space::LocateInStage(XrTime time, XrPosef* pose) const {
    if (!IsReference()) return LocateHandInStage(time, pose);
    switch (type_) {
    case XR_REFERENCE_SPACE_TYPE_STAGE:
        *pose = offset_;
        return kAllLocationFlags;
    case XR_REFERENCE_SPACE_TYPE_LOCAL:
        *pose = Compose(session_.LocalInStage(), offset_);
        return kAllLocationFlags;
    case XR_REFERENCE_SPACE_TYPE_VIEW: {
        XrPosef head;
        const Headset& headset = Headset::Get();
        if (!headset.HeadPose(time, &head)) {
            *pose = IdentityPose();
            return 0;
        }
        *pose = Compose(head, offset_);
        XrSpaceLocationFlags flags = XR_SPACE_LOCATION_ORIENTATION_VALID_BIT | XR_SPACE_LOCATION_POSITION_VALID_BIT;
        if (headset.HeadTracked()) flags |= XR_SPACE_LOCATION_ORIENTATION_TRACKED_BIT;
        if (headset.PositionTracked()) flags |= XR_SPACE_LOCATION_POSITION_TRACKED_BIT;
        return flags;
    }
    default: *pose = IdentityPose(); return 0;
    }
}

XrSpaceLocationFlags Space::LocateHandInStage(XrTime time, XrPosef* pose) const {
    *pose = IdentityPose();
    PathTable& paths = session_.Owner().Paths();
    for (uint32_t hand = 0; hand < kHands; ++hand) {
        const XrPath handPath = paths.Intern(kHandPaths[hand]);
        if (subactionPath_ != XR_NULL_PATH && subactionPath_ != handPath) continue;
        // Active since the last sync: the action is bound to this hand's pose and a body carries it.
        if (!action_->StateFor(handPath).active) continue;
        XrPosef body;
        if (!Headset::Get().HandPose(hand, time, &body)) return 0;
        // Grip and aim are both the body's own frame.
        *pose = Compose(body, offset_);
        return kAllLocationFlags;
    }
    return 0;
}

XrSpaceLocationFlags LocateSpaceIn(const Space& space, const Space& base, XrTime time, XrPosef* pose) {
    XrPosef spaceInStage, baseInStage;
    const XrSpaceLocationFlags a = space.LocateInStage(time, &spaceInStage);
    const XrSpaceLocationFlags b = base.LocateInStage(time, &baseInStage);
    if (a == 0 || b == 0) {
        *pose = IdentityPose();
        return 0;
    }
    *pose = Compose(Inverse(baseInStage), spaceInStage);
    // A relation is only as good as its weaker end.
    return a & b;
}

}  // namespace qarnix::openxr
