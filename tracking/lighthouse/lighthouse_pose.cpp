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

// Each component's magnitude is half the root of a diagonal combination, clamped at zero so
// rounding cannot produce a NaN; x, y and z take their signs from off-diagonal differences while w
// stays non-negative. The identity matrix gives traces 0, 0, 0, 4 and so (0, 0, 0, 1).
Quatd MatrixQuaternion(const platform::LighthouseMatrix34& matrix)
{
    auto m = [&](int row, int col) { return double(matrix.m[row][col]); };
    const double trace[4] = {1.0 + m(0, 0) - m(1, 1) - m(2, 2), 1.0 - m(0, 0) + m(1, 1) - m(2, 2),
                             1.0 - m(0, 0) - m(1, 1) + m(2, 2), 1.0 + m(0, 0) + m(1, 1) + m(2, 2)};
    Quatd q{0.5 * std::sqrt(std::max(0.0, trace[0])), 0.5 * std::sqrt(std::max(0.0, trace[1])),
            0.5 * std::sqrt(std::max(0.0, trace[2])), 0.5 * std::sqrt(std::max(0.0, trace[3]))};
    q.x = std::copysign(q.x, m(2, 1) - m(1, 2));
    q.y = std::copysign(q.y, m(0, 2) - m(2, 0));
    q.z = std::copysign(q.z, m(1, 0) - m(0, 1));
    return q;
}

Quat ToFloat(const Quatd& q) { return {float(q.x), float(q.y), float(q.z), float(q.w)}; }

}  // namespace

Quat RotationToQuaternion(const platform::LighthouseMatrix34& matrix) { return ToFloat(MatrixQuaternion(matrix)); }

Pose DevicePoseToPose(const platform::LighthouseDevicePose& device)
{
    Pose pose;
    const auto& m = device.deviceToAbsoluteTracking.m;
    // Metres become millimetres with X and Z negated: 0.25 in row 0 of the translation column
    // gives −250.
    pose.position[0] = float(-double(m[0][3]) * kMmPerMetre);
    pose.position[1] = float(double(m[1][3]) * kMmPerMetre);
    pose.position[2] = float(-double(m[2][3]) * kMmPerMetre);

    const Quatd frame = AxisAngle(Vec3d{1.0, 0.0, 0.0}, double(kDeviceFrameAngle));
    // The fixed frame rotation is multiplied on the right of the device's own rotation before the
    // result is narrowed to float.
    SetPoseOrientation(pose, ToFloat(Multiply(MatrixQuaternion(device.deviceToAbsoluteTracking), frame)));

    for (int i = 0; i < 3; ++i) {
        pose.velocity[i] = device.velocity[i];
        // Angular velocity goes from per second to per millisecond, e.g. 2 becomes 0.002; linear
        // velocity is copied unchanged.
        pose.angularVelocity[i] = device.angularVelocity[i] / kMsPerSecond;
    }
    return pose;
}

LighthouseButtons ButtonFlags(uint64_t pressedButtons)
{
    LighthouseButtons flags{};
    for (int slot = 0; slot < kLighthouseButtonCount; ++slot) {
        // Slot i reads bit kButtonBits[i]; a word of 0x4 sets only slot 0.
        flags[slot] = ((pressedButtons >> kButtonBits[slot]) & 1u) != 0;
    }
    return flags;
}

bool HasNoInverse(const Quat& q)
{
    const float norm2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // The negated comparison also catches a NaN norm, and isfinite catches an infinite one.
    return !(norm2 > 0.0f) || !std::isfinite(norm2);
}

void ApplyRigidOffsets(Pose& pose, const RigidOffsets& offsets)
{
    // A degenerate offset is replaced by a default Quat instead of being inverted.
    const Quat inverse = HasNoInverse(offsets.rotation) ? Quat{} : Inverse(offsets.rotation);
    const Quat mount = HasNoInverse(offsets.mountRotation) ? Quat{} : offsets.mountRotation;

    Vec3 position = Rotate(inverse, PosePosition(pose) + offsets.position);
    Quat orientation = Normalize(Multiply(inverse, PoseOrientation(pose)));
    orientation = Normalize(Multiply(orientation, mount));

    // The mount translation is turned half a turn about Y, then by the final orientation, and
    // added to the position with its Y component subtracted.
    const Vec3 mountOffset = Rotate(AxisAngle(Vec3{0.0f, 1.0f, 0.0f}, kHalfTurn), offsets.mountPosition);
    const Vec3 turned = Rotate(orientation, mountOffset);
    position.x += turned.x;
    position.y -= turned.y;
    position.z += turned.z;

    SetPosePosition(pose, position);
    SetPoseOrientation(pose, orientation);
}

}  // namespace qarnix::lighthouse
