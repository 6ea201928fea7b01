// The math module against hand-computed values: identities, known rotations, the four
// projection conventions and rigid inverses, in both precisions where both are used.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "math/mat4.h"
#include "math/quad.h"
#include "math/quat.h"
#include "math/scalar.h"
#include "math/vec3.h"

namespace qarnix {
namespace {

constexpr float kTolerance = 1e-5f;
const float kHalfRoot2 = std::sqrt(0.5f);

void ExpectVec(Vec3 actual, Vec3 expected) {
    EXPECT_NEAR(actual.x, expected.x, kTolerance);
    EXPECT_NEAR(actual.y, expected.y, kTolerance);
    EXPECT_NEAR(actual.z, expected.z, kTolerance);
}

void ExpectQuat(const Quat& actual, const Quat& expected) {
    EXPECT_NEAR(actual.x, expected.x, kTolerance);
    EXPECT_NEAR(actual.y, expected.y, kTolerance);
    EXPECT_NEAR(actual.z, expected.z, kTolerance);
    EXPECT_NEAR(actual.w, expected.w, kTolerance);
}

void ExpectMat(const Mat4& actual, const Mat4& expected, float tolerance = kTolerance) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(actual.m[i][j], expected.m[i][j], tolerance) << i << "," << j;
    }
}

struct RotationCase {
    const char* name;
    Vec3 axis;
    float degrees;
    Vec3 point;
    Vec3 rotated;
};

// Right-handed turns of a point by a quarter or half turn about each axis.
const RotationCase kRotations[] = {
    {"x quarter", {1, 0, 0}, 90, {0, 1, 0}, {0, 0, 1}},
    {"y quarter", {0, 1, 0}, 90, {0, 0, 1}, {1, 0, 0}},
    {"z quarter", {0, 0, 1}, 90, {1, 0, 0}, {0, 1, 0}},
    {"y half", {0, 1, 0}, 180, {1, 2, 3}, {-1, 2, -3}},
    {"z minus quarter", {0, 0, 1}, -90, {1, 0, 0}, {0, -1, 0}},
    {"axis point unmoved", {0, 1, 0}, 37, {0, 5, 0}, {0, 5, 0}},
    {"none", {1, 0, 0}, 0, {1, 2, 3}, {1, 2, 3}},
};

TEST(MathTest, KnownRotationsByQuaternionAndMatrix) {
    for (const RotationCase& c : kRotations) {
        SCOPED_TRACE(c.name);
        const Quat q = AxisAngle(c.axis, c.degrees * kDegToRad);
        ExpectVec(Rotate(q, c.point), c.rotated);
        ExpectVec(TransformPoint(RotationMatrix(q), c.point), c.rotated);
        // The inverse turns back; for a unit quaternion it is the conjugate.
        ExpectVec(Rotate(Inverse(q), c.rotated), c.point);
        ExpectQuat(Inverse(q), Conjugate(q));
    }
}

TEST(MathTest, QuaternionIdentities) {
    const Quat q = Normalize(Quat{0.1f, -0.7f, 0.3f, 0.6f});
    const Quat identity{};
    ExpectQuat(Multiply(q, identity), q);
    ExpectQuat(Multiply(identity, q), q);
    ExpectQuat(Multiply(q, Inverse(q)), identity);
    EXPECT_NEAR(Dot(q, q), 1.0f, kTolerance);
    // Composition: rotating by a ⊗ b is rotating by b, then by a.
    const Quat a = AxisAngle(Vec3{0, 0, 1}, 0.4f), b = AxisAngle(Vec3{1, 0, 0}, -1.1f);
    const Vec3 p{0.3f, -2.0f, 1.5f};
    ExpectVec(Rotate(Multiply(a, b), p), Rotate(a, Rotate(b, p)));
    ExpectMat(RotationMatrix(Multiply(a, b)), Multiply(RotationMatrix(a), RotationMatrix(b)));
}

TEST(MathTest, UnusableLengths) {
    const Quat zero{0, 0, 0, 0};
    ExpectQuat(Normalize(zero), Quat{});
    ExpectQuat(Normalize(zero, zero), zero);
    ExpectQuat(Inverse(zero), zero);
    ExpectVec(Normalize(Vec3{}), Vec3{});
    ExpectVec(Normalize(Vec3{0, 3, 4}), Vec3{0, 0.6f, 0.8f});
    // A rotation with no vertical part keeps its zero yaw quaternion.
    ExpectQuat(YawOnly(Quat{1, 0, 0, 0}), zero);
    ExpectQuat(YawOnly(Normalize(Quat{0.2f, 0.5f, 0.1f, 0.5f})), Quat{0, kHalfRoot2, 0, kHalfRoot2});
}

struct SlerpCase {
    const char* name;
    Quat a, b;
    float t;
    Quat expected;
};

const SlerpCase kSlerps[] = {
    {"start", {0, 0, 0, 1}, {0, kHalfRoot2, 0, kHalfRoot2}, 0, {0, 0, 0, 1}},
    {"end", {0, 0, 0, 1}, {0, kHalfRoot2, 0, kHalfRoot2}, 1, {0, kHalfRoot2, 0, kHalfRoot2}},
    // Half way to a quarter turn is an eighth turn.
    {"middle", {0, 0, 0, 1}, {0, kHalfRoot2, 0, kHalfRoot2}, 0.5f, {0, std::sin(kPi / 8), 0, std::cos(kPi / 8)}},
    // -b is the same rotation: the shorter way is taken and the sign of a kept.
    {"other sign", {0, 0, 0, 1}, {0, -kHalfRoot2, 0, -kHalfRoot2}, 0.5f, {0, std::sin(kPi / 8), 0, std::cos(kPi / 8)}},
    {"equal", {0, kHalfRoot2, 0, kHalfRoot2}, {0, kHalfRoot2, 0, kHalfRoot2}, 0.3f, {0, kHalfRoot2, 0, kHalfRoot2}},
};

TEST(MathTest, SlerpTakesTheShorterWay) {
    for (const SlerpCase& c : kSlerps) {
        SCOPED_TRACE(c.name);
        ExpectQuat(Slerp(c.a, c.b, c.t), c.expected);
    }
}

TEST(MathTest, AngleBetweenAndEulerAngles) {
    const Quat yaw = AxisAngle(Vec3{0, 1, 0}, 0.5f);
    EXPECT_NEAR(AngleBetween(Quat{}, yaw), 0.5f, kTolerance);
    EXPECT_NEAR(AngleBetween(yaw, Quat{-yaw.x, -yaw.y, -yaw.z, -yaw.w}), 0.0f, kTolerance);
    // Small angles stay accurate.
    EXPECT_NEAR(AngleBetween(Quat{}, AxisAngle(Vec3{1, 0, 0}, 1e-4f)), 1e-4f, 1e-7f);
    ExpectVec(EulerXYZ(AxisAngle(Vec3{1, 0, 0}, 0.3f)), {0.3f, 0, 0});
    ExpectVec(EulerXYZ(yaw), {0, 0.5f, 0});
    ExpectVec(EulerXYZ(AxisAngle(Vec3{0, 0, 1}, -1.2f)), {0, 0, -1.2f});
    // Beyond a quarter turn of pitch the reading is clamped.
    EXPECT_NEAR(EulerXYZ(Quat{0, 1.0f, 0, 1.0f}).y, kPi / 2, 1e-3f);
}

TEST(MathTest, DoublePrecisionSharesTheOperations) {
    const Quatd q = AxisAngle(Vec3d{0, 1, 0}, kPiOf<double> / 2);
    const Vec3d p = Rotate(q, Vec3d{0, 0, 1});
    EXPECT_NEAR(p.x, 1.0, 1e-15);
    EXPECT_NEAR(p.z, 0.0, 1e-15);
    EXPECT_NEAR(Normalize(Quatd{0, 0, 3, 4}).w, 0.8, 1e-15);
    EXPECT_DOUBLE_EQ(kDegToRadOf<double>, kPiOf<double> / 180.0);
}

struct ProjectionCase {
    uint32_t convention;
    float a, b, c;
};

// Near 1, far 3: hand-computed A, B and C of each convention.
const ProjectionCase kProjections[] = {
    {0, 3.0f / 2.0f, -3.0f / 2.0f, 1},
    {1, -3.0f / 2.0f, -3.0f / 2.0f, -1},
    {2, 4.0f / 2.0f, -6.0f / 2.0f, 1},
    {3, -4.0f / 2.0f, -6.0f / 2.0f, -1},
    {4, 0, 0, 0},
    {0xFFFFFFFFu, 0, 0, 0},
};

TEST(MathTest, ProjectionConventions) {
    // A vertical field of view of 90°: m11 = 1; twice as wide as high: m00 = 1/2.
    for (const ProjectionCase& c : kProjections) {
        SCOPED_TRACE(c.convention);
        Mat4 expected;
        expected.m[0][0] = 0.5f;
        expected.m[1][1] = 1.0f;
        expected.m[2][2] = c.a;
        expected.m[2][3] = c.b;
        expected.m[3][2] = c.c;
        ExpectMat(PerspectiveProjection<float>(kPi / 2, 2.0f, 1.0f, 3.0f, c.convention), expected);
    }
}

TEST(MathTest, ProjectionMapsNearAndFarToTheDepthRange) {
    // Depth 0 … 1 for conventions 0 and 1, −1 … 1 for 2 and 3; right-handed looks down −z.
    const float nearDepth[] = {0, 0, -1, -1};
    for (uint32_t convention = 0; convention < kProjectionConventions; ++convention) {
        SCOPED_TRACE(convention);
        const Mat4 p = PerspectiveProjection<float>(1.0f, 1.5f, 0.1f, 100.0f, convention);
        const float ahead = convention % 2 == 0 ? 1.0f : -1.0f;
        for (const auto& [z, depth] : {std::pair{0.1f, nearDepth[convention]}, std::pair{100.0f, 1.0f}}) {
            const float clipZ = p.m[2][2] * z * ahead + p.m[2][3];
            const float clipW = p.m[3][2] * z * ahead;
            EXPECT_NEAR(clipZ / clipW, depth, 1e-4f);
        }
    }
}

TEST(MathTest, RigidInverseRoundTrips) {
    const struct {
        Quat rotation;
        Vec3 translation;
    } cases[] = {
        {Quat{}, {0, 0, 0}},
        {Quat{}, {1, -2, 3}},
        {AxisAngle(Vec3{0, 1, 0}, 0.7f), {0.032f, 0, 0.015f}},
        {Normalize(Quat{0.3f, -0.2f, 0.9f, 0.1f}), {-5, 0.5f, 12}},
    };
    const Vec3 p{0.4f, 1.0f, -2.5f};
    for (const auto& c : cases) {
        const Mat4 m = RigidTransform(c.rotation, c.translation);
        const Mat4 inverse = RigidInverse(m);
        ExpectMat(Multiply(m, inverse), Identity4<float>());
        ExpectMat(Multiply(inverse, m), Identity4<float>());
        ExpectVec(TransformPoint(m, p), Rotate(c.rotation, p) + c.translation);
        ExpectVec(TransformPoint(inverse, TransformPoint(m, p)), p);
    }
}

TEST(MathTest, MatrixProductOrder) {
    // A translation after a quarter turn about z moves the turned point.
    const Mat4 turn = RotationMatrix(AxisAngle(Vec3{0, 0, 1}, kPi / 2));
    const Mat4 shift = RigidTransform(Quat{}, Vec3{10, 0, 0});
    ExpectVec(TransformPoint(Multiply(shift, turn), {1, 0, 0}), {10, 1, 0});
    ExpectVec(TransformPoint(Multiply(turn, shift), {1, 0, 0}), {0, 11, 0});
}

TEST(MathTest, QuadCorners) {
    const auto corners = QuadCorners(Vec3{-1, -0.5f, -1}, Vec3{1, 0, 0}, 2.0f, Vec3{0, 1, 0}, 1.0f);
    const Vec3 expected[4] = {{-1, -0.5f, -1}, {1, -0.5f, -1}, {1, 0.5f, -1}, {-1, 0.5f, -1}};
    for (int i = 0; i < 4; ++i) ExpectVec(corners[i], expected[i]);
}

}  // namespace
}  // namespace qarnix
