// Between the library's tracking frame and OpenXR's. Both have X right and Y up; the library
// looks along +Z, OpenXR along −Z, so one is the other's mirror image in Z. Lengths are
// millimetres in the library and metres in OpenXR.
#pragma once
#include <openxr/openxr.h>

#include "qarnix/rendering_types.h"
#include "qarnix/tracking.h"

namespace qarnix::openxr {

XrPosef PoseToXr(const Pose& pose);
XrPosef PoseToXr(const float orientation[4], const float positionMm[3]);
// Orientation (x, y, z, w) and position in millimetres in the library's frame.
void PoseFromXr(const XrPosef& pose, float orientation[4], float positionMm[3]);

// Pose algebra in OpenXR's frame.
XrPosef Compose(const XrPosef& a, const XrPosef& b);  // b expressed in a, then a
XrPosef Inverse(const XrPosef& pose);
XrQuaternionf Normalized(const XrQuaternionf& q);
XrPosef IdentityPose();
XrPosef YawOnly(const XrPosef& pose);  // keeps the position and the heading, drops pitch and roll

}  // namespace qarnix::openxr
