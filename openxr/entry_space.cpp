// Space entry points: the reference spaces VIEW, LOCAL and STAGE, action spaces, locating one
// space in another, and the stage's bounds from the play area.
#include <algorithm>
#include <cmath>
#include <vector>

#include "openxr/action.h"
#include "openxr/entry_guard.h"
#include "openxr/entry_points.h"
#include "openxr/frame_conversion.h"
#include "openxr/headset.h"
#include "openxr/session.h"
#include "openxr/space.h"
#include "openxr/two_call.h"

namespace qarnix::openxr {

namespace {

// The order here is the order xrEnumerateReferenceSpaces reports. Only the types in this list can
// be created.
const std::vector<XrReferenceSpaceType> kReferenceSpaces = {
    XR_REFERENCE_SPACE_TYPE_VIEW, XR_REFERENCE_SPACE_TYPE_LOCAL, XR_REFERENCE_SPACE_TYPE_STAGE};

bool IsOfferedReferenceSpace(XrReferenceSpaceType type) {
    return std::find(kReferenceSpaces.begin(), kReferenceSpaces.end(), type) != kReferenceSpaces.end();
}

// These types are recognised but not offered. Callers answer REFERENCE_SPACE_UNSUPPORTED for them
// and keep VALIDATION_FAILURE for values outside this set.
bool IsKnownReferenceSpace(XrReferenceSpaceType type) {
    return IsOfferedReferenceSpace(type) || type == XR_REFERENCE_SPACE_TYPE_UNBOUNDED_MSFT ||
           type == XR_REFERENCE_SPACE_TYPE_COMBINED_EYE_VARJO;
}

bool IsUnitQuaternion(const XrQuaternionf& q) {
    // n is the squared length, so no square root is needed. The identity (0,0,0,1) gives n = 1 and
    // passes; an all-zero quaternion gives n = 0 and is rejected.
    const float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    return std::fabs(n - 1.0f) < 0.01f;  // OpenXR's tolerance on unit length
}

// The largest axis-aligned rectangle centred on the stage origin inside the play area's
// bounding box; exact for the rectangular areas the background process describes.
XrExtent2Df StageBounds(const std::vector<XrVector2f>& area) {
    // Fewer than three points enclose no area, so the stage gets a zero extent.
    if (area.size() < 3) return {0.0f, 0.0f};
    // The bounds start at the first point, and each point's y component feeds the Z bounds.
    float minX = area[0].x, maxX = area[0].x, minZ = area[0].y, maxZ = area[0].y;
    for (const XrVector2f& p : area) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minZ = std::min(minZ, p.y);
        maxZ = std::max(maxZ, p.y);
    }
    // The origin must lie strictly inside the box on both axes. Otherwise no rectangle centred on
    // it has positive size, and both extents are zero.
    if (minX >= 0.0f || maxX <= 0.0f || minZ >= 0.0f || maxZ <= 0.0f) return {0.0f, 0.0f};
    // Each extent is twice the distance from the origin to the nearer edge. For example, x from
    // -1.5 to 2 and z from -1 to 1 give width 2*1.5 = 3 and height 2*1 = 2. The two extents are
    // either both positive or both zero.
    return {2.0f * std::min(-minX, maxX), 2.0f * std::min(-minZ, maxZ)};
}

// The handle is taken from the raw pointer before ownership moves into the session's list. The
// session then keeps the Space alive until DestroySpace erases it.
XrResult AdoptSpace(Session& session, std::unique_ptr<Space> space, XrSpace* out) {
    *out = ToHandle<XrSpace>(space.get());
    session.Spaces().push_back(std::move(space));
    TraceCreated(HandleKind::Space);
    return XR_SUCCESS;
}

}  // namespace

XrResult XRAPI_CALL EnumerateReferenceSpaces(XrSession handle, uint32_t capacity, uint32_t* count,
                                             XrReferenceSpaceType* spaces) {
    return Guarded("xrEnumerateReferenceSpaces", [&]() -> XrResult {
        if (FindAs<Session>(handle) == nullptr) return XR_ERROR_HANDLE_INVALID;
        return EnumerateValues(kReferenceSpaces, capacity, count, spaces);
    });
}

XrResult XRAPI_CALL CreateReferenceSpace(XrSession handle, const XrReferenceSpaceCreateInfo* info, XrSpace* space) {
    return Guarded("xrCreateReferenceSpace", [&]() -> XrResult {
        Session* session = FindAs<Session>(handle);
        if (session == nullptr) return XR_ERROR_HANDLE_INVALID;
        // The session handle is checked first, so a bad handle wins over a malformed create info.
        if (info == nullptr || space == nullptr || info->type != XR_TYPE_REFERENCE_SPACE_CREATE_INFO)
            return XR_ERROR_VALIDATION_FAILURE;
        if (!IsKnownReferenceSpace(info->referenceSpaceType)) return XR_ERROR_VALIDATION_FAILURE;
        // Recognised but unoffered types, such as the two extension types, end here rather than in
        // a validation failure.
        if (!IsOfferedReferenceSpace(info->referenceSpaceType)) return XR_ERROR_REFERENCE_SPACE_UNSUPPORTED;
        // The pose is checked last, after the type, so an unsupported type with a bad pose reports
        // the type.
        if (!IsUnitQuaternion(info->poseInReferenceSpace.orientation)) return XR_ERROR_POSE_INVALID;
        return AdoptSpace(*session,
                          std::make_unique<Space>(*session, info->referenceSpaceType, info->poseInReferenceSpace),
                          space);
    });
}

XrResult XRAPI_CALL GetReferenceSpaceBoundsRect(XrSession handle, XrReferenceSpaceType type, XrExtent2Df* bounds) {
    return Guarded("xrGetReferenceSpaceBoundsRect", [&]() -> XrResult {
        if (FindAs<Session>(handle) == nullptr) return XR_ERROR_HANDLE_INVALID;
        if (bounds == nullptr || !IsKnownReferenceSpace(type)) return XR_ERROR_VALIDATION_FAILURE;
        if (!IsOfferedReferenceSpace(type)) return XR_ERROR_REFERENCE_SPACE_UNSUPPORTED;
        *bounds = {0.0f, 0.0f};
        if (type != XR_REFERENCE_SPACE_TYPE_STAGE) return XR_SPACE_BOUNDS_UNAVAILABLE;
        *bounds = StageBounds(Headset::Get().PlayArea());
        // Testing width alone is enough, because StageBounds returns either two positive extents
        // or two zeros.
        return bounds->width > 0.0f ? XR_SUCCESS : XR_SPACE_BOUNDS_UNAVAILABLE;
    });
}

XrResult XRAPI_CALL CreateActionSpace(XrSession handle, const XrActionSpaceCreateInfo* info, XrSpace* space) {
    return Guarded("xrCreateActionSpace", [&]() -> XrResult {
        Session* session = FindAs<Session>(handle);
        if (session == nullptr) return XR_ERROR_HANDLE_INVALID;
        if (info == nullptr || space == nullptr || info->type != XR_TYPE_ACTION_SPACE_CREATE_INFO)
            return XR_ERROR_VALIDATION_FAILURE;
        Action* action = FindAs<Action>(info->action);
        if (action == nullptr) return XR_ERROR_HANDLE_INVALID;
        // Only pose actions can back a space; a boolean, float or vector action gets
        // ACTION_TYPE_MISMATCH.
        if (action->Type() != XR_ACTION_TYPE_POSE_INPUT) return XR_ERROR_ACTION_TYPE_MISMATCH;
        // XR_NULL_PATH means no subaction filter. Any other path must be one the action was
        // created with.
        if (info->subactionPath != XR_NULL_PATH && !action->HasSubactionPath(info->subactionPath))
            return XR_ERROR_PATH_UNSUPPORTED;
        if (!IsUnitQuaternion(info->poseInActionSpace.orientation)) return XR_ERROR_POSE_INVALID;
        return AdoptSpace(*session, std::make_unique<Space>(*session, *action, info->subactionPath,
                                                            info->poseInActionSpace),
                          space);
    });
}

XrResult XRAPI_CALL LocateSpace(XrSpace handle, XrSpace baseHandle, XrTime time, XrSpaceLocation* location) {
    return Guarded("xrLocateSpace", [&]() -> XrResult {
        const Space* space = FindAs<Space>(handle);
        const Space* base = FindAs<Space>(baseHandle);
        if (space == nullptr || base == nullptr) return XR_ERROR_HANDLE_INVALID;
        // Owners are compared by address: two spaces from different sessions cannot be located in
        // each other.
        if (&space->Owner() != &base->Owner()) return XR_ERROR_VALIDATION_FAILURE;
        if (location == nullptr || location->type != XR_TYPE_SPACE_LOCATION) return XR_ERROR_VALIDATION_FAILURE;
        if (time <= 0) return XR_ERROR_TIME_INVALID;
        // LocateSpaceIn writes the pose and returns the flags that say which parts of it hold.
        location->locationFlags = LocateSpaceIn(*space, *base, time, &location->pose);
        // Velocities are not reported: their chained structure keeps its flags clear.
        for (auto* next = static_cast<XrBaseOutStructure*>(location->next); next != nullptr; next = next->next) {
            if (next->type == XR_TYPE_SPACE_VELOCITY) reinterpret_cast<XrSpaceVelocity*>(next)->velocityFlags = 0;
        }
        return XR_SUCCESS;
    });
}

XrResult XRAPI_CALL DestroySpace(XrSpace handle) {
    return Guarded("xrDestroySpace", [&]() -> XrResult {
        Space* space = FindAs<Space>(handle);
        if (space == nullptr) return XR_ERROR_HANDLE_INVALID;
        auto& spaces = space->Owner().Spaces();
        // Erasing the owning unique_ptr destroys the Space, so `space` dangles afterwards. For
        // that reason Owner() is read before the erase.
        std::erase_if(spaces, [space](const std::unique_ptr<Space>& s) { return s.get() == space; });
        TraceDestroyed(HandleKind::Space);
        return XR_SUCCESS;
    });
}

}  // namespace qarnix::openxr
