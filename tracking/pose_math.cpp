// The eight-step pose prediction and ground-truth offsets.
#include "tracking/pose_math.h"

#include <cmath>

namespace qarnix {

namespace {

constexpr int kPredictionSteps = 8;
constexpr float kMsPerSecond = 1000.0f;
// Rates below this are treated as standing still.
constexpr float kMinRate = 0.001f;

}  // namespace

Quat PoseOrientation(const Pose& pose)
{
    return {pose.orientation[0], pose.orientation[1], pose.orientation[2], pose.orientation[3]};
}

void SetPoseOrientation(Pose& pose, const Quat& q)
{
    pose.orientation[0] = q.x;
    pose.orientation[1] = q.y;
    pose.orientation[2] = q.z;
    pose.orientation[3] = q.w;
}

Vec3 PosePosition(const Pose& pose) { return LoadVec3(pose.position); }

void SetPosePosition(Pose& pose, const Vec3& p) { StoreVec3(p, pose.position); }

void PredictPose(Pose& pose, uint32_t predictionMs)
{
    const float dt = (static_cast<float>(predictionMs) / kMsPerSecond) / kPredictionSteps;
    // The pose carries angular rates per millisecond; the steps run in seconds.
    Vec3 omega = LoadVec3(pose.angularVelocity) * kMsPerSecond;
    const Vec3 alpha = LoadVec3(pose.angularAcceleration) * kMsPerSecond;
    Vec3 v = LoadVec3(pose.velocity);
    const Vec3 a = LoadVec3(pose.acceleration);

    Quat q;
    Vec3 d{};
    for (int step = 0; step < kPredictionSteps; ++step) {
        float rate = Length(omega);
        if (rate >= kMinRate) {
            float half = rate * dt * 0.5f;
            Vec3 axis = omega * (std::sin(half) / rate);
            q = Multiply(q, {axis.x, axis.y, axis.z, std::cos(half)});
        }
        if (Length(v) >= kMinRate) {
            d = d + v * dt;
        }
        omega = omega + alpha * dt;
        v = v + a * dt;
    }
    // A pose without a usable orientation keeps it as it is.
    const Quat predicted = Multiply(PoseOrientation(pose), q);
    SetPoseOrientation(pose, Normalize(predicted, predicted));
    SetPosePosition(pose, PosePosition(pose) + d);
}

void ApplyGroundTruthOffset(Pose& pose, const Quat& rotationOffset, const Vec3& positionOffset)
{
    SetPoseOrientation(pose, Multiply(rotationOffset, PoseOrientation(pose)));
    SetPosePosition(pose, Rotate(rotationOffset, PosePosition(pose) + positionOffset));
}

}  // namespace qarnix
