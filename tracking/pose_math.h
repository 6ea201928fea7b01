// Quaternion and vector helpers of the tracking service, pose prediction and
// ground-truth offsets. Quaternions are x, y, z, w with Hamilton products.
#pragma once

#include <cstdint>

#include "qarnix/tracking.h"

namespace qarnix {

struct Quat {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
};

struct Vec3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

Quat QuatMultiply(const Quat& a, const Quat& b);  // a ⊗ b
// A zero quaternion stays zero.
Quat QuatNormalize(const Quat& q);
// conjugate / |q|²; the zero quaternion when |q|² is not positive.
Quat QuatInverse(const Quat& q);
// p + 2w(u × p) + 2u × (u × p), u the vector part of q.
Vec3 QuatRotate(const Quat& q, const Vec3& p);
// The rotation about the vertical axis alone: normalize(0, q.y, 0, q.w).
Quat QuatYawOnly(const Quat& q);

Quat PoseOrientation(const Pose& pose);
void SetPoseOrientation(Pose& pose, const Quat& q);
Vec3 PosePosition(const Pose& pose);
void SetPosePosition(Pose& pose, const Vec3& p);

// Extrapolates orientation and position by predictionMs in eight equal steps from
// the pose's angular and linear rates; rates and timestamp are left unchanged.
void PredictPose(Pose& pose, uint32_t predictionMs);

// orientation ← R ⊗ orientation, position ← rotate(R, position + P).
void ApplyGroundTruthOffset(Pose& pose, const Quat& rotationOffset, const Vec3& positionOffset);

}  // namespace qarnix
