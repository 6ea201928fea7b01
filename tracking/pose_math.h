// Pose arithmetic of the tracking service: reading and writing a pose's orientation
// and position, pose prediction and ground-truth offsets.
#pragma once

#include <cstdint>

#include "math/quat.h"
#include "math/vec3.h"
#include "qarnix/tracking.h"

namespace qarnix {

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
