// The inertial sample pipeline step by step: mounting rotation, dead bands, warm-ups, yaw
// correction, repeated timestamps, the rings and the on-board filter low-pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/imu/sim_samples.h"
#include "tracking/imu/imu_pipeline.h"

namespace qarnix::imu {
namespace {

using test::Degrees;

// Radians when used through ExpectQuatNear.
constexpr float kEps = 1e-5f;

void ExpectQuatNear(const Quat& a, const Quat& b, float tol = kEps) {
    // Compares rotations by the angle between them and prints both quaternions on failure.
    EXPECT_LT(AngleBetween(a, b), tol) << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs ("
                                        << b.x << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}

// One g along y, the tracking frame's vertical, a field in the x–y plane and no rotation; callers
// pass distinct timestamps because a repeated one is dropped.
ImuSample Resting(uint32_t timestampUs) {
    ImuSample s;
    s.accel = {0.0f, 1.0f, 0.0f};
    s.magn = {0.35f, -0.35f, 0.0f};
    s.timestampUs = timestampUs;
    return s;
}

struct DeadBandCase {
    // The accelerometer's y axis gets its own expectation, since inside the band it reads one g
    // where the gyro reads zero.
    float value, bias, factor, expectedGyro, expectedAccelY;
};

TEST(ImuDeadBand, ReadingsInsideTheBandAreZeroAndOutsideLoseTheBias) {
    // Worked: 0.02 with bias 0.01 is outside the band, giving 0.02 − 0.01 = 0.01; −0.02 gives
    // −0.03; a factor of 2 widens the band to 0.02, which takes 0.015 in.
    const DeadBandCase cases[] = {
        {0.005f, 0.01f, 1.0f, 0.0f, 1.0f},     // inside: gyro 0, accelerometer y one g
        {0.02f, 0.01f, 1.0f, 0.01f, 0.01f},    // outside: bias removed
        {-0.02f, 0.01f, 1.0f, -0.03f, -0.03f}, // the band is symmetric, the bias is not
        {0.015f, 0.01f, 2.0f, 0.0f, 1.0f},     // the factor widens the band
        {0.0f, 0.0f, 1.0f, 0.0f, 0.0f},        // no bias: nothing is inside
    };
    for (const auto& c : cases) {
        const Vec3 bias{c.bias, c.bias, c.bias};
        const Vec3 g = GyroDeadBand({c.value, c.value, c.value}, bias, c.factor);
        const Vec3 a = AccelDeadBand({c.value, c.value, c.value}, bias, c.factor);
        SCOPED_TRACE(c.value);
        EXPECT_NEAR(g.x, c.expectedGyro, kEps);
        EXPECT_NEAR(g.y, c.expectedGyro, kEps);
        EXPECT_NEAR(g.z, c.expectedGyro, kEps);
        // Accelerometer x and z follow the gyro's rule.
        EXPECT_NEAR(a.x, c.expectedGyro, kEps);
        EXPECT_NEAR(a.y, c.expectedAccelY, kEps);
        EXPECT_NEAR(a.z, c.expectedGyro, kEps);
    }
}

TEST(ImuMountingRotation, OrderIsValidatedLowerCasedAndLaterAxesMultiplyOnTheLeft) {
    const Vec3 offsets{90.0f, 45.0f, 30.0f};
    const Quat qx = AxisAngle({1, 0, 0}, 90.0f * kDegToRad);
    const Quat qy = AxisAngle({0, 1, 0}, 45.0f * kDegToRad);
    const Quat qz = AxisAngle({0, 0, 1}, 30.0f * kDegToRad);
    // For "xyz" the x turn is applied first and z last, so z sits leftmost.
    const Quat xyz = Multiply(qz, Multiply(qy, qx));
    const Quat xzy = Multiply(qy, Multiply(qz, qx));
    struct Case {
        const char* order;
        bool valid;
        Quat expected;
    } cases[] = {
        {"xyz", true, xyz}, {"XZY", true, xzy}, {"xzy", true, xzy},
        {"xy", false, xyz}, {"xyw", false, xyz}, {"xyzx", false, xyz}, {"", false, xyz},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        // Starts as the opposite of the expectation, so the check proves MountingRotation wrote
        // the flag.
        bool valid = !c.valid;
        ExpectQuatNear(MountingRotation(offsets, c.order, &valid), c.expected);
        EXPECT_EQ(valid, c.valid);
    }
    bool valid = true;
    ExpectQuatNear(MountingRotation(offsets, nullptr, &valid), xyz);
    EXPECT_FALSE(valid);
}

TEST(ImuWarmUp, MadgwickGainFallsByOnePerSampleThenAlternatesForGainsAboveOne) {
    FilterState s;
    EXPECT_EQ(s.beta, 1000.0f);
    // From 1000, 999 steps of minus one reach 1.
    for (int i = 0; i < 999; ++i) StepMadgwickWarmUp(s, 0.2f);
    EXPECT_EQ(s.beta, 1.0f);
    // The step below 1 jumps straight to the configured gain.
    StepMadgwickWarmUp(s, 0.2f);
    EXPECT_EQ(s.beta, 0.2f);
    StepMadgwickWarmUp(s, 0.2f);
    EXPECT_EQ(s.beta, 0.2f);

    // A configured gain of 2.0 is above the warm-up's end mark: 2.0 and 1.0 take turns.
    std::vector<float> seen;
    // After the warm-up a gain above 1 makes the step alternate between the gain and 1.
    for (int i = 0; i < 4; ++i) {
        StepMadgwickWarmUp(s, 2.0f);
        seen.push_back(s.beta);
    }
    EXPECT_EQ(seen, (std::vector<float>{2.0f, 1.0f, 2.0f, 1.0f}));
}

TEST(ImuWarmUp, MahonyProportionalGainWarmsUpWithoutIntegralTerm) {
    FilterState s;
    // twoKp starts at 1000 like beta, so one step gives 999.
    StepMahonyWarmUp(s, 1.0f, 0.5f);
    EXPECT_EQ(s.twoKp, 999.0f);
    EXPECT_EQ(s.twoKi, 0.0f);
    // 994 steps in all: 1000 − 994 = 6, integral term still off.
    for (int i = 0; i < 993; ++i) StepMahonyWarmUp(s, 1.0f, 0.5f);
    EXPECT_EQ(s.twoKp, 6.0f);
    EXPECT_EQ(s.twoKi, 0.0f);
    // At 5 the integral term switches on at its configured value.
    StepMahonyWarmUp(s, 1.0f, 0.5f);
    EXPECT_EQ(s.twoKp, 5.0f);
    EXPECT_EQ(s.twoKi, 0.5f);
    // The next step drops to the configured twoKp.
    StepMahonyWarmUp(s, 1.0f, 0.5f);
    EXPECT_EQ(s.twoKp, 1.0f);
    EXPECT_EQ(s.twoKi, 0.5f);
}

TEST(ImuPipeline, WarmUpAdvancesOncePerProcessedSampleAndRepeatedTimestampsAreDropped) {
    ImuPipeline p;
    p.tuning.useMagnetometer = true;
    // The first sample sets identity without a filter step, so beta does not move yet.
    EXPECT_TRUE(ProcessImuSample(p, Resting(0), Quat{}));  // first sample: identity, no filter step
    EXPECT_EQ(p.filter.beta, 1000.0f);
    ExpectQuatNear(p.rings.orientation[0], Quat{});
    EXPECT_TRUE(ProcessImuSample(p, Resting(1000), Quat{}));
    EXPECT_EQ(p.filter.beta, 999.0f);

    const ImuRings before = p.rings;
    const FilterState filterBefore = p.filter;
    ImuSample repeat = Resting(1000);
    repeat.gyro = {1.0f, 2.0f, 3.0f};
    // Same timestamp with a different gyro: rejected, and the rings, write index and warm-up are
    // untouched.
    EXPECT_FALSE(ProcessImuSample(p, repeat, Quat{}));
    EXPECT_EQ(p.rings.count, before.count);
    EXPECT_EQ(p.rings.writeIndex, before.writeIndex);
    EXPECT_EQ(p.filter.beta, filterBefore.beta);
    EXPECT_EQ(p.rings.angularVelocity[1].x, before.angularVelocity[1].x);
}

TEST(ImuPipeline, RingsKeepTheLastSixteenSamples) {
    ImuPipeline p;
    for (uint32_t i = 0; i < 20; ++i) {
        ImuSample s = Resting(1000 * (i + 1));
        // Sample i reports a gyro x of i, so the newest sample must carry 19.
        s.gyro = {float(i), 0.0f, 0.0f};
        ProcessImuSample(p, s, Quat{});
    }
    EXPECT_EQ(p.rings.count, kImuRingSize);
    EXPECT_EQ(p.rings.writeIndex, 20 % kImuRingSize);
    EXPECT_EQ(p.rings.oldestIndex, (20 % kImuRingSize + 1) % kImuRingSize);
    EXPECT_EQ(p.rings.timestampUs[p.rings.Newest()], 20000u);
    EXPECT_EQ(p.rings.angularVelocity[p.rings.Newest()].x, 19.0f);
    // Angular change: the gyro difference times the step, 1 rad/s over 1 ms.
    EXPECT_NEAR(p.rings.angularChange[p.rings.Newest()].x, 0.001f, 1e-7f);
}

// 10° of correction turns the filter by one hundredth, 0.1°, on one sample and is then zeroed, so
// the next sample must not add it again.
TEST(ImuPipeline, YawCorrectionTurnsTheFilterByAHundredthOnceAndIsCleared) {
    ImuPipeline p;  // no magnetometer: gyroscope integration, so only the correction turns it
    ProcessImuSample(p, Resting(0), Quat{});
    ProcessImuSample(p, Resting(1000), Quat{});
    ExpectQuatNear(p.rings.orientation[1], Quat{});

    p.yawCorrectionDeg = 10.0f;
    ProcessImuSample(p, Resting(2000), Quat{});
    EXPECT_EQ(p.yawCorrectionDeg, 0.0f);
    const Quat once = AxisAngle({0, 1, 0}, 0.1f * kDegToRad);  // yaw about the tracking y axis
    ExpectQuatNear(p.rings.orientation[2], once, 1e-4f);
    ProcessImuSample(p, Resting(3000), Quat{});
    ExpectQuatNear(p.rings.orientation[3], once, 1e-4f);
}

TEST(ImuPipeline, TimestampGoingBackGivesNoTimeStep) {
    ImuPipeline p;
    ProcessImuSample(p, Resting(5'000'000), Quat{});
    ImuSample turning = Resting(5'001'000);
    turning.gyro = {0.0f, 1.0f, 0.0f};
    ProcessImuSample(p, turning, Quat{});
    const Quat before = p.rings.orientation[1];
    // Going from 5.001 s to 0 gives a time step of zero, so the 1 rad/s gyro neither turns the
    // estimate nor produces an angular change.
    turning.timestampUs = 0;  // the sensor clock was reset
    ProcessImuSample(p, turning, Quat{});
    ExpectQuatNear(p.rings.orientation[2], before);
    EXPECT_EQ(p.rings.angularChange[2].y, 0.0f);
}

TEST(ImuPipeline, ReferenceOrientationReplacesTheMagnetometerForGood) {
    ImuPipeline p;
    EXPECT_FALSE(p.tuning.useMagnetometer);
    // A non-identity reference on the first sample switches magnetometer use on; the identity
    // reference on the next sample leaves it on.
    ProcessImuSample(p, Resting(0), AxisAngle({0, 1, 0}, 0.5f));
    EXPECT_TRUE(p.tuning.useMagnetometer);
    ProcessImuSample(p, Resting(1000), Quat{});
    EXPECT_TRUE(p.tuning.useMagnetometer);

    // The stand-in field is (1, −1, 0) seen through the inverse reference.
    const Vec3 identity = ReferenceField({0, 0, 0.0f, 2.0f});  // not unit: still a pure direction
    EXPECT_NEAR(identity.x, 0.70710678f, kEps);
    EXPECT_NEAR(identity.y, -0.70710678f, kEps);
    // The inverse of a 90° turn about y maps x to −z, so (0.707, −0.707, 0) becomes (0, −0.707,
    // 0.707).
    const Vec3 turned = ReferenceField(AxisAngle({0, 1, 0}, kPi / 2.0f));
    EXPECT_NEAR(turned.x, 0.0f, kEps);
    EXPECT_NEAR(turned.y, -0.70710678f, kEps);
    EXPECT_NEAR(turned.z, 0.70710678f, kEps);
    // The field does not depend on the reference's length, only on the rotation it stands for.
    const Quat half = AxisAngle({0, 1, 0}, kPi / 2.0f);
    for (const float scale : {0.5f, 0.9f, 2.0f}) {
        SCOPED_TRACE(scale);
        const Vec3 scaled = ReferenceField({half.x * scale, half.y * scale, half.z * scale, half.w * scale});
        EXPECT_NEAR(scaled.x, turned.x, kEps);
        EXPECT_NEAR(scaled.y, turned.y, kEps);
        EXPECT_NEAR(scaled.z, turned.z, kEps);
    }
    // A zero quaternion has a zero inverse, and the field is then left unrotated.
    const Vec3 degenerate = ReferenceField({0, 0, 0, 0});  // zero inverse: the field unrotated
    EXPECT_NEAR(degenerate.x, 0.70710678f, kEps);
    EXPECT_NEAR(degenerate.y, -0.70710678f, kEps);
}

TEST(ImuPipeline, OnBoardFilterFollowsTheSensorThroughTheLowPass) {
    const Quat sensor = AxisAngle({0, 1, 0}, 0.4f);
    struct Case {
        float factor;
        Quat expected;  // after two samples: identity first, then the low-pass step
    } cases[] = {
        {1.0f, sensor},
        {0.5f, AxisAngle({0, 1, 0}, 0.2f)},
        {0.0005f, sensor},  // too small: the low-pass is switched off
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factor);
        ImuPipeline p;
        p.tuning.filter = 4;
        p.tuning.lowPassFactor = c.factor;
        ImuSample s = Resting(0);
        s.orientation = sensor;
        ProcessImuSample(p, s, Quat{});
        s.timestampUs = 1000;
        ProcessImuSample(p, s, Quat{});
        ExpectQuatNear(p.rings.orientation[1], c.expected, 1e-4f);
    }
}

TEST(ImuPipeline, MountingRotationTurnsTheSensorAxes) {
    ImuPipeline p;
    // Sensor mounted turned by 90° about x: its z axis reads what the tracking frame calls y.
    p.tuning.mounting = AxisAngle({1, 0, 0}, -kPi / 2.0f);
    ImuSample s = Resting(0);
    s.accel = {0.0f, 0.0f, 1.0f};
    s.gyro = {0.0f, 0.0f, 1.0f};
    ProcessImuSample(p, s, Quat{});
    EXPECT_NEAR(p.rings.angularVelocity[0].y, 1.0f, kEps);
    EXPECT_NEAR(p.rings.angularVelocity[0].z, 0.0f, kEps);
}

}  // namespace
}  // namespace qarnix::imu
