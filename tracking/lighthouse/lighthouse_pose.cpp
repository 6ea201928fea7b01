// Device pose conversion, button flags and rigid offsets of the Lighthouse source.
#include "tracking/lighthouse/lighthouse_pose.h"

#include <algorithm>
#include <cmath>

namespace qarnix::lighthouse {

namespace {

constexpr double kMmPerMetre = 1000.0;
constexpr float kMsPerSecond = 1000.0f;
// The runtime's device frame turned onto the pose model's: −90° about X.
constexpr float kDeviceFrameAngle = -1.5707964f;
// Half a turn about the vertical axis, as the mount translation is turned.
constexpr float kHalfTurn = 3.14159274f;

// Bits of the pressed-buttons word, in button-slot order.
constexpr int kButtonBits[kLighthouseButtonCount] = {2, 33, 32, 1};

struct QuatD {
    double x, y, z, w;
};

QuatD Multiply(const QuatD& a, const QuatD& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

QuatD MatrixQuaternion(const platform::LighthouseMatrix34& matrix)
{
    auto m = [&](int row, int col) { return double(matrix.m[row][col]); };
    const double trace[4] = {1.0 + m(0, 0) - m(1, 1) - m(2, 2), 1.0 - m(0, 0) + m(1, 1) - m(2, 2),
                             1.0 - m(0, 0) - m(1, 1) + m(2, 2), 1.0 + m(0, 0) + m(1, 1) + m(2, 2)};
    QuatD q{0.5 * std::sqrt(std::max(0.0, trace[0])), 0.5 * std::sqrt(std::max(0.0, trace[1])),
            0.5 * std::sqrt(std::max(0.0, trace[2])), 0.5 * std::sqrt(std::max(0.0, trace[3]))};
    q.x = std::copysign(q.x, m(2, 1) - m(1, 2));
    q.y = std::copysign(q.y, m(0, 2) - m(2, 0));
    q.z = std::copysign(q.z, m(1, 0) - m(0, 1));
    return q;
}

Quat AboutAxis(float angle, float ax, float ay, float az)
{
    const float s = std::sin(angle / 2.0f);
    return {ax * s, ay * s, az * s, std::cos(angle / 2.0f)};
}

Vec3 Add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

}  // namespace

Quat RotationToQuaternion(const platform::LighthouseMatrix34& matrix)
{
    const QuatD q = MatrixQuaternion(matrix);
    return {float(q.x), float(q.y), float(q.z), float(q.w)};
}

Pose DevicePoseToPose(const platform::LighthouseDevicePose& device)
{
    Pose pose;
    const auto& m = device.deviceToAbsoluteTracking.m;
    pose.position[0] = float(-double(m[0][3]) * kMmPerMetre);
    pose.position[1] = float(double(m[1][3]) * kMmPerMetre);
    pose.position[2] = float(-double(m[2][3]) * kMmPerMetre);

    const double half = double(kDeviceFrameAngle) / 2.0;
    const QuatD frame{std::sin(half), 0.0, 0.0, std::cos(half)};
    const QuatD q = Multiply(MatrixQuaternion(device.deviceToAbsoluteTracking), frame);
    SetPoseOrientation(pose, {float(q.x), float(q.y), float(q.z), float(q.w)});

    for (int i = 0; i < 3; ++i) {
        pose.velocity[i] = device.velocity[i];
        pose.angularVelocity[i] = device.angularVelocity[i] / kMsPerSecond;
    }
    return pose;
}

LighthouseButtons ButtonFlags(uint64_t pressedButtons)
{
    LighthouseButtons flags{};
    for (int slot = 0; slot < kLighthouseButtonCount; ++slot) {
        flags[slot] = ((pressedButtons >> kButtonBits[slot]) & 1u) != 0;
    }
    return flags;
}

bool HasNoInverse(const Quat& q)
{
    const float norm2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    return !(norm2 > 0.0f) || !std::isfinite(norm2);
}

void ApplyRigidOffsets(Pose& pose, const RigidOffsets& offsets)
{
    const Quat inverse = HasNoInverse(offsets.rotation) ? Quat{} : QuatInverse(offsets.rotation);
    const Quat mount = HasNoInverse(offsets.mountRotation) ? Quat{} : offsets.mountRotation;

    Vec3 position = QuatRotate(inverse, Add(PosePosition(pose), offsets.position));
    Quat orientation = QuatNormalize(QuatMultiply(inverse, PoseOrientation(pose)));
    orientation = QuatNormalize(QuatMultiply(orientation, mount));

    const Vec3 mountOffset = QuatRotate(AboutAxis(kHalfTurn, 0.0f, 1.0f, 0.0f), offsets.mountPosition);
    const Vec3 turned = QuatRotate(orientation, mountOffset);
    position.x += turned.x;
    position.y -= turned.y;
    position.z += turned.z;

    SetPosePosition(pose, position);
    SetPoseOrientation(pose, orientation);
}

}  // namespace qarnix::lighthouse
