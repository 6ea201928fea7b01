// Pose conversion, button flags and rigid offsets of the Lighthouse source, against
// hand-computed values.
#include <gtest/gtest.h>

#include <cmath>

#include "tracking/lighthouse/lighthouse_pose.h"

namespace qarnix::lighthouse {
namespace {

// Sine and cosine of 45°, which are the components of a quaternion for a 90° turn.
constexpr float kHalfRoot2 = 0.70710678f;

// Builds a 3×4 row-major pose matrix: the rotation fills the first three columns and the
// translation, in metres, fills the fourth. m is zero-initialized first.
platform::LighthouseMatrix34 Matrix(const float r[3][3], float tx = 0, float ty = 0, float tz = 0)
{
    platform::LighthouseMatrix34 m{};
    const float t[3] = {tx, ty, tz};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) m.m[row][col] = r[row][col];
        m.m[row][3] = t[row];
    }
    return m;
}

// Compares component by component, so q and −q do not match even though they are the same
// rotation. Each case therefore fixes the sign it expects.
void ExpectQuat(const Quat& q, float x, float y, float z, float w)
{
    EXPECT_NEAR(q.x, x, 1e-6f);
    EXPECT_NEAR(q.y, y, 1e-6f);
    EXPECT_NEAR(q.z, z, 1e-6f);
    EXPECT_NEAR(q.w, w, 1e-6f);
}

// Each case gives a rotation matrix by rows and the quaternion (x, y, z, w) expected from it. The
// half turn about Y has w = 0, and its expected result is (0, 1, 0, 0) rather than (0, −1, 0, 0).
TEST(LighthousePose, RotationMatrixToQuaternion)
{
    const struct {
        const char* name;
        float r[3][3];
        Quat q;
    } cases[] = {
        {"Identity", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0, 1}},
        {"Plus90AboutX", {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {kHalfRoot2, 0, 0, kHalfRoot2}},
        {"Plus90AboutY", {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}, {0, kHalfRoot2, 0, kHalfRoot2}},
        {"Minus90AboutZ", {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, {0, 0, -kHalfRoot2, kHalfRoot2}},
        {"HalfTurnAboutY", {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {0, 1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Translation is left at zero because only the rotation part matters here.
        const Quat q = RotationToQuaternion(Matrix(c.r));
        ExpectQuat(q, c.q.x, c.q.y, c.q.z, c.q.w);
    }
}

// Worked example: (0.1, 0.2, −0.3) m becomes (−100, 200, 300) mm, with X and Z negated after
// scaling by 1000. An identity rotation comes out as −90° about X. Linear velocity passes through
// unchanged (1.5), angular velocity is divided by 1000 (2.0 becomes 0.002), and the timestamp is
// left at 0.
TEST(LighthousePose, DevicePoseInMillimetresWithXAndZNegatedAndTurnedAboutX)
{
    const float identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const float plus90AboutX[3][3] = {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
    platform::LighthouseDevicePose device{};
    device.deviceToAbsoluteTracking = Matrix(identity, 0.1f, 0.2f, -0.3f);
    device.velocity[0] = 1.5f;
    device.angularVelocity[1] = 2.0f;
    device.poseIsValid = true;
    Pose pose = DevicePoseToPose(device);
    EXPECT_NEAR(pose.position[0], -100.0f, 1e-3f);
    EXPECT_NEAR(pose.position[1], 200.0f, 1e-3f);
    EXPECT_NEAR(pose.position[2], 300.0f, 1e-3f);
    ExpectQuat(PoseOrientation(pose), -kHalfRoot2, 0, 0, kHalfRoot2);
    EXPECT_FLOAT_EQ(pose.velocity[0], 1.5f);
    EXPECT_FLOAT_EQ(pose.angularVelocity[1], 0.002f);
    EXPECT_EQ(pose.timestamp, 0u);

    // A device turned +90° about X comes out upright.
    device.deviceToAbsoluteTracking = Matrix(plus90AboutX);
    // The −90° turn about X, applied to a device already turned +90° about X, cancels it and gives
    // identity.
    ExpectQuat(PoseOrientation(DevicePoseToPose(device)), 0, 0, 0, 1);
}

// Bit 2 sets the first flag, bit 33 the second, bit 32 the third and bit 1 the fourth. The last
// case sets every other bit and expects no flag, so all remaining bits are ignored.
TEST(LighthousePose, ButtonFlagsFromThePressedWord)
{
    const struct {
        uint64_t word;
        LighthouseButtons flags;
    } cases[] = {
        {0, {false, false, false, false}},
        {uint64_t{1} << 2, {true, false, false, false}},
        {uint64_t{1} << 33, {false, true, false, false}},
        {uint64_t{1} << 32, {false, false, true, false}},
        {uint64_t{1} << 1, {false, false, false, true}},
        {~uint64_t{0} ^ (uint64_t{1} << 2 | uint64_t{1} << 33 | uint64_t{1} << 32 | uint64_t{1} << 1),
         {false, false, false, false}},
    };
    for (const auto& c : cases) {
        // On failure the word is printed in hexadecimal to show which bit went wrong.
        EXPECT_EQ(ButtonFlags(c.word), c.flags) << std::hex << c.word;
    }
}

// Offsets are given in field order: tracking-space position, mount position, tracking-space
// rotation, mount rotation. Every case starts from (100, 200, 300) mm at identity.
// RotationAfterPosition shows the order of steps: the position offset gives (110, 200, 300), then
// R⁻¹ gives (−300, 200, 110). A rotation of zero length or with a NaN component leaves the pose as
// if no rotation were set.
TEST(LighthousePose, RigidOffsetsAgainstHandComputedValues)
{
    const Quat plus90AboutY{0, kHalfRoot2, 0, kHalfRoot2};
    const struct {
        const char* name;
        RigidOffsets offsets;
        float position[3];
        Quat orientation;
    } cases[] = {
        {"Defaults", {}, {100, 200, 300}, {0, 0, 0, 1}},
        {"Position", {{10, 20, 30}, {}, {}, {}}, {110, 220, 330}, {0, 0, 0, 1}},
        // R⁻¹ turns −90° about Y: (x, y, z) → (−z, y, x).
        {"Rotation", {{}, {}, plus90AboutY, {}}, {-300, 200, 100}, {0, -kHalfRoot2, 0, kHalfRoot2}},
        {"RotationAfterPosition", {{10, 0, 0}, {}, plus90AboutY, {}}, {-300, 200, 110}, {0, -kHalfRoot2, 0, kHalfRoot2}},
        // Y180 · T = (−10, 20, −30); X and Z added, Y subtracted.
        {"MountPosition", {{}, {10, 20, 30}, {}, {}}, {90, 180, 270}, {0, 0, 0, 1}},
        // M turns (−10, 0, 0) into (0, 0, 10).
        {"MountRotationTurnsTheMount", {{}, {10, 0, 0}, {}, plus90AboutY}, {100, 200, 310}, plus90AboutY},
        // R⁻¹ turns (−10, 0, 0) into (0, 0, −10).
        {"RotationTurnsTheMount", {{}, {10, 0, 0}, plus90AboutY, {}}, {-300, 200, 90}, {0, -kHalfRoot2, 0, kHalfRoot2}},
        // Rotations without an inverse count as none.
        {"ZeroRotation", {{}, {}, {0, 0, 0, 0}, {}}, {100, 200, 300}, {0, 0, 0, 1}},
        {"ZeroMountRotation", {{}, {}, {}, {0, 0, 0, 0}}, {100, 200, 300}, {0, 0, 0, 1}},
        {"NotANumberRotation", {{}, {}, {NAN, 0, 0, 1}, {}}, {100, 200, 300}, {0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pose pose;
        SetPosePosition(pose, {100, 200, 300});
        // A nonzero velocity, so the last check can show that only position and orientation
        // change.
        pose.velocity[0] = 5.0f;
        ApplyRigidOffsets(pose, c.offsets);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(pose.position[i], c.position[i], 1e-3f) << i;
        ExpectQuat(PoseOrientation(pose), c.orientation.x, c.orientation.y, c.orientation.z, c.orientation.w);
        EXPECT_FLOAT_EQ(pose.velocity[0], 5.0f) << "rates are not touched";
    }
}

}  // namespace
}  // namespace qarnix::lighthouse
