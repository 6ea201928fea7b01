// The fusion's pure math: smoothing factor, yaw difference, dead band, angular acceleration.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/fusion/scripted_source.h"
#include "tracking/imu/fusion_math.h"

namespace qarnix {
namespace {

// The default settings document's version-1 tuning.
FusionSmoothingParams Defaults()
{
    // The fields run MinVel, MaxVel, ExpGrowth, MinFilter, MaxFilter, as the fallback case below
    // and its counterpart in the version 1 test show; the speed limits apply after dividing by
    // 10000, so MinVel 0.05 means a turning speed of 0.000005.
    return {0.05f, 10.0f, 1.5f, 0.01f, 50.0f};
}

struct FactorCase {
    const char* name;
    float speed;
    FusionSmoothingParams params;
    float expected;
};

TEST(FusionSmoothingFactor, FollowsTheTurningSpeed)
{
    const float minSpeed = 0.05f / 10000.0f;
    const float maxSpeed = 10.0f / 10000.0f;
    const FusionSmoothingParams linear{0.05f, 10.0f, 1.0f, 0.01f, 50.0f};
    // The cases show the expected values: below MinVel the factor is 0.00001, and above MaxVel or
    // for NaN it is 0. In between it ramps linearly from MinFilter to MaxFilter, so the half way
    // case gives 0.01 + 49.99 / 2 = 25.005. With ExpGrowth it becomes (ramp + 1) raised to
    // ExpGrowth, minus 1, which is 1.01^1.5 - 1 at MinVel.
    const FactorCase cases[] = {
        {"still", 0.0f, Defaults(), 0.00001f},
        {"just below MinVel", 0.0000049f, Defaults(), 0.00001f},
        {"above MaxVel", 0.0011f, Defaults(), 0.0f},
        {"unreadable speed", NAN, Defaults(), 0.0f},
        {"ExpGrowth 1 at MinVel gives MinFilter", minSpeed, linear, 0.01f},
        {"ExpGrowth 1 at MaxVel gives MaxFilter", maxSpeed, linear, 50.0f},
        {"ExpGrowth 1 half way", (minSpeed + maxSpeed) * 0.5f, linear, 25.005f},
        {"ExpGrowth 1.5 at MinVel", minSpeed, Defaults(), std::pow(1.01f, 1.5f) - 1.0f},
        {"absent keys' fallbacks at MaxVel", 2.0f / 10000.0f, {0.05f, 2.0f, 1.0f, 0.001f, 50.0f}, 50.0f},
    };
    for (const FactorCase& c : cases) {
        // The relative tolerance plus 1e-9 lets the cases expecting 0 compare almost exactly.
        EXPECT_NEAR(FusionSmoothingFactor(c.speed, c.params), c.expected, std::fabs(c.expected) * 1e-4f + 1e-9f)
            << c.name;
    }
}

TEST(FusionSmoothingFactor, EqualLimitsGiveNoNaN)
{
    const FusionSmoothingParams equal{1.0f, 1.0f, 1.0f, 0.01f, 50.0f};
    // Both limits equal the speed of 0.0001 after scaling, so the ramp has zero width; the result
    // is MinFilter rather than a division by zero.
    EXPECT_NEAR(FusionSmoothingFactor(1.0f / 10000.0f, equal), 0.01f, 1e-6f);
}

PoseSample Turning(float x, float y, float z)
{
    PoseSample s;
    s.angularVelocity[0] = x;
    s.angularVelocity[1] = y;
    s.angularVelocity[2] = z;
    return s;
}

TEST(FusionTurningSpeed, AveragesEachAxisBeforeTakingMagnitudes)
{
    // An empty history gives a speed of 0.
    EXPECT_EQ(FusionTurningSpeed({}), 0.0f);
    // Opposite turns about x cancel; y and z keep their means.
    std::vector<PoseSample> samples = {Turning(0.3f, 0.03f, -0.06f), Turning(-0.3f, 0.03f, -0.06f)};
    // The axis means are (0, 0.03, -0.06); their absolute values averaged give 0.03.
    EXPECT_NEAR(FusionTurningSpeed(samples), (0.0f + 0.03f + 0.06f) / 3.0f, 1e-7f);
}

TEST(FusionAngularAcceleration, NewestUpToFourSamplesThenFirstFiveScaled)
{
    std::vector<PoseSample> samples;
    for (int i = 1; i <= 4; ++i) {
        PoseSample s;
        s.angularAcceleration[0] = 0.001f * i;
        s.angularAcceleration[2] = -0.002f * i;
        samples.push_back(s);
    }
    float out[3];
    FusionAngularAcceleration(samples, out);
    // With four or fewer samples the newest sample's acceleration is returned unscaled.
    EXPECT_FLOAT_EQ(out[0], 0.004f);
    EXPECT_FLOAT_EQ(out[2], -0.008f);

    // Eight samples: (1 + 2 + 3 + 4 + 5) × 0.001 × 1000 / 8.
    for (int i = 5; i <= 8; ++i) {
        PoseSample s;
        s.angularAcceleration[0] = 0.001f * i;
        samples.push_back(s);
    }
    FusionAngularAcceleration(samples, out);
    // With eight samples x is 0.015 × 1000 / 8; z is -0.002 × (1 + 2 + 3 + 4) × 1000 / 8, since
    // samples 5 to 8 leave z at 0.
    EXPECT_NEAR(out[0], 15.0f / 8.0f, 1e-5f);
    EXPECT_NEAR(out[2], -20.0f / 8.0f, 1e-5f);
    EXPECT_EQ(out[1], 0.0f);
}

struct YawCase {
    float fromYaw, fromPitch, toYaw, toPitch;
    float expected;
};

TEST(YawDifferenceDegrees, ComparesHeadingsOnly)
{
    // The 150 and -120 cases show the heading folded into ±90 with its sign kept: 180 - 150 = 30
    // and -180 + 120 = -60.
    const YawCase cases[] = {
        {0.0f, 0.0f, 12.0f, 0.0f, 12.0f},
        {0.0f, 0.0f, -12.0f, 0.0f, -12.0f},
        {30.0f, 0.0f, 42.0f, 0.0f, 12.0f},
        {0.0f, 40.0f, 12.0f, -25.0f, 12.0f},    // pitch does not enter
        {170.0f, 0.0f, -170.0f, 0.0f, 20.0f},   // the short way round
        {0.0f, 0.0f, 150.0f, 0.0f, 30.0f},      // read as an Euler angle: within ±90, sign kept
        {0.0f, 0.0f, -120.0f, 0.0f, -60.0f},
    };
    for (const YawCase& c : cases) {
        float from[4], to[4];
        test::YawPitch(c.fromYaw, c.fromPitch, from);
        test::YawPitch(c.toYaw, c.toPitch, to);
        EXPECT_NEAR(YawDifferenceDegrees(from, to), c.expected, 1e-3f)
            << c.fromYaw << " -> " << c.toYaw;
    }
    // The sign of a quaternion does not matter.
    float from[4], to[4];
    test::YawPitch(0.0f, 0.0f, from);
    test::YawPitch(12.0f, 0.0f, to);
    // Negating all four components gives the same rotation, so the result must not change.
    for (float& v : to) v = -v;
    EXPECT_NEAR(YawDifferenceDegrees(from, to), 12.0f, 1e-3f);
}

TEST(DeadBandPosition, HoldsSmallMovesAndHalvesLargeOnes)
{
    const float last[3] = {10.0f, 20.0f, 30.0f};
    const float measured[3] = {11.5f, 24.0f, 28.0f};  // 1.5, 4 and exactly 2 mm away
    float out[3];
    // The result is worked out per axis. A move of at most 2 mm keeps the last value, so exactly 2
    // is held; a larger move goes half way, 20 + (24 - 20) / 2 = 22.
    DeadBandPosition(measured, last, out);
    EXPECT_FLOAT_EQ(out[0], 10.0f);
    EXPECT_FLOAT_EQ(out[1], 22.0f);
    EXPECT_FLOAT_EQ(out[2], 30.0f);
}

}  // namespace
}  // namespace qarnix
