// Pure conversions of the Lighthouse source: a runtime device pose into a Pose, the
// pressed-buttons word into button flags, and the per-rigid offsets.
#pragma once

#include <cstdint>

#include "input/publish_input.h"
#include "math/quat.h"
#include "math/vec3.h"
#include "platform/lighthouse_runtime.h"
#include "qarnix/tracking.h"
#include "tracking/pose_math.h"

namespace qarnix::lighthouse {

// Offsets of one rigid body, millimetres; a rigid without settings uses these defaults.
struct RigidOffsets {
    Vec3 position;       // P, tracking space
    Vec3 mountPosition;  // T, the device's mount
    Quat rotation;       // R, tracking space
    Quat mountRotation;  // M, the device's mount
};

// Quaternion of the rotation in the left 3 × 3, computed in double precision.
Quat RotationToQuaternion(const platform::LighthouseMatrix34& matrix);

// Position in millimetres with X and Z negated, orientation turned by −90° about X,
// velocity as delivered, angular velocity per millisecond. Timestamp and accelerations zero.
Pose DevicePoseToPose(const platform::LighthouseDevicePose& device);

// Flags in button-slot order from the runtime's pressed-buttons word.
LighthouseButtons ButtonFlags(uint64_t pressedButtons);

// A rotation offset without an inverse: true when |q|² is zero or not a number.
bool HasNoInverse(const Quat& q);

// R⁻¹ on position and orientation, M on orientation, then the mount translation T
// turned through Y180 and the resulting orientation. Rates are left as they are.
// A rotation offset without an inverse counts as no rotation offset.
void ApplyRigidOffsets(Pose& pose, const RigidOffsets& offsets);

}  // namespace qarnix::lighthouse
