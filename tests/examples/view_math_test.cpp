// The sample application's view of the runtime's tracking space: what lies straight ahead of a
// view in the runtime's (left-handed) spaces is what the room draws straight ahead of that view
// in OpenGL's, for any head pose and any plane's yaw, with the eye offset kept.
#include <gtest/gtest.h>

#include <cmath>

#include "examples/sample_app/view_math.h"

namespace {

using qarnix::Matrix44;

// A rotation about Y by `radians` (tracking's Hamilton convention), then a translation.
Matrix44 YawThenMove(float radians, float x, float y, float z) {
    qarnix::Pose pose;
    pose.orientation[1] = std::sin(radians / 2);
    pose.orientation[3] = std::cos(radians / 2);
    pose.position[0] = x;
    pose.position[1] = y;
    pose.position[2] = z;
    return sample::PoseMatrix(pose);
}

void Apply(const Matrix44& m, const float in[3], float out[3]) {
    for (int r = 0; r < 3; ++r) out[r] = m.m[r][0] * in[0] + m.m[r][1] * in[1] + m.m[r][2] * in[2] + m.m[r][3];
}

TEST(SampleViewMath, WhatIsAheadOfAViewInTrackingSpaceIsAheadOfItInTheRoom) {
    const struct {
        float headYaw, viewYaw, eyeOffsetMm;
    } cases[] = {{0.0f, 0.0f, -31.5f}, {3.0f, 0.05f, 31.5f}, {-1.2f, -1.23f, -31.5f}, {2.0f, 1.23f, 31.5f}};
    constexpr float kAheadMm = 1000.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "head yaw " << c.headYaw << ", view yaw " << c.viewYaw);
        const Matrix44 headToTracking = YawThenMove(c.headYaw, 120.0f, 1650.0f, -40.0f);
        const Matrix44 eyeToHead = YawThenMove(c.viewYaw, c.eyeOffsetMm, 0.0f, 0.0f);
        // Straight ahead of the view in the runtime's spaces: +Z of the eye.
        const float aheadInEye[3] = {0.0f, 0.0f, kAheadMm};
        float tracking[3];
        Apply(sample::Multiply(headToTracking, eyeToHead), aheadInEye, tracking);
        const float room[3] = {tracking[0], tracking[1], -tracking[2]};

        const Matrix44 roomToEye = sample::MirrorZ(
            sample::Multiply(sample::InverseRigid(eyeToHead), sample::InverseRigid(headToTracking)));
        float eye[3];
        Apply(roomToEye, room, eye);
        // OpenGL looks along −Z of the eye.
        EXPECT_NEAR(eye[0], 0.0f, 0.01f);
        EXPECT_NEAR(eye[1], 0.0f, 0.01f);
        EXPECT_NEAR(eye[2], -kAheadMm, 0.01f);
        // And the view's right stays its right.
        const float rightInEye[3] = {100.0f, 0.0f, kAheadMm};
        Apply(sample::Multiply(headToTracking, eyeToHead), rightInEye, tracking);
        const float roomRight[3] = {tracking[0], tracking[1], -tracking[2]};
        Apply(roomToEye, roomRight, eye);
        EXPECT_NEAR(eye[0], 100.0f, 0.01f);
    }
}

}  // namespace
