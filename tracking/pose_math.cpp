// Quaternion helpers, the eight-step pose prediction and ground-truth offsets.
#include "tracking/pose_math.h"

#include <cmath>

namespace qarnix {

namespace {

constexpr int kPredictionSteps = 8;
constexpr float kMsPerSecond = 1000.0f;
// Rates below this are treated as standing still.
constexpr float kMinRate = 0.001f;

Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec3 Add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Scale(const Vec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Length(const Vec3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

}  // namespace

Quat QuatMultiply(const Quat& a, const Quat& b)
{
    return {
        a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
        a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
        a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
        a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
    };
}

Quat QuatNormalize(const Quat& q)
{
    float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (!(length > 0.0f)) {
        return q;
    }
    return {q.x / length, q.y / length, q.z / length, q.w / length};
}

Quat QuatInverse(const Quat& q)
{
    float norm2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (!(norm2 > 0.0f)) {
        return {0.0f, 0.0f, 0.0f, 0.0f};
    }
    return {-q.x / norm2, -q.y / norm2, -q.z / norm2, q.w / norm2};
}

Vec3 QuatRotate(const Quat& q, const Vec3& p)
{
    Vec3 u{q.x, q.y, q.z};
    Vec3 t = Cross(u, p);
    return Add(Add(p, Scale(t, 2.0f * q.w)), Scale(Cross(u, t), 2.0f));
}

Quat QuatYawOnly(const Quat& q) { return QuatNormalize({0.0f, q.y, 0.0f, q.w}); }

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

Vec3 PosePosition(const Pose& pose) { return {pose.position[0], pose.position[1], pose.position[2]}; }

void SetPosePosition(Pose& pose, const Vec3& p)
{
    pose.position[0] = p.x;
    pose.position[1] = p.y;
    pose.position[2] = p.z;
}

void PredictPose(Pose& pose, uint32_t predictionMs)
{
    const float dt = (static_cast<float>(predictionMs) / kMsPerSecond) / kPredictionSteps;
    // The pose carries angular rates per millisecond; the steps run in seconds.
    Vec3 omega = Scale({pose.angularVelocity[0], pose.angularVelocity[1], pose.angularVelocity[2]}, kMsPerSecond);
    const Vec3 alpha = Scale(
        {pose.angularAcceleration[0], pose.angularAcceleration[1], pose.angularAcceleration[2]}, kMsPerSecond);
    Vec3 v{pose.velocity[0], pose.velocity[1], pose.velocity[2]};
    const Vec3 a{pose.acceleration[0], pose.acceleration[1], pose.acceleration[2]};

    Quat q;
    Vec3 d{};
    for (int step = 0; step < kPredictionSteps; ++step) {
        float rate = Length(omega);
        if (rate >= kMinRate) {
            float half = rate * dt * 0.5f;
            Vec3 axis = Scale(omega, std::sin(half) / rate);
            q = QuatMultiply(q, {axis.x, axis.y, axis.z, std::cos(half)});
        }
        if (Length(v) >= kMinRate) {
            d = Add(d, Scale(v, dt));
        }
        omega = Add(omega, Scale(alpha, dt));
        v = Add(v, Scale(a, dt));
    }
    SetPoseOrientation(pose, QuatNormalize(QuatMultiply(PoseOrientation(pose), q)));
    SetPosePosition(pose, Add(PosePosition(pose), d));
}

void ApplyGroundTruthOffset(Pose& pose, const Quat& rotationOffset, const Vec3& positionOffset)
{
    SetPoseOrientation(pose, QuatMultiply(rotationOffset, PoseOrientation(pose)));
    SetPosePosition(pose, QuatRotate(rotationOffset, Add(PosePosition(pose), positionOffset)));
}

}  // namespace qarnix
