// Version 1: the optical pose, the turn-speed-driven optical smoothing written
// around the history fetch, the clock-offset check and the fallback pose.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "settings/default_settings.h"
#include "settings/vr_settings_impl.h"
#include "tests/fusion/scripted_source.h"
#include "tests/settings/log_capture.h"
#include "tracking/imu/imu_phase_space_fusion.h"

namespace qarnix {
namespace {

// The tests read this global key back to check that the fusion's own factor never stays in the
// settings.
constexpr const char* kRotFactorKey = "Tracking/PhaseSpace/RotLowPassFactor";
constexpr const char* kOutOfSync = "Fusion: systems are out of sync by over 1ms!";

PoseSample Inertial(uint64_t timestamp, float turnRate)
{
    PoseSample s;
    s.timestamp = timestamp;
    for (float& w : s.angularVelocity) {
        w = turnRate;
    }
    return s;
}

// Each field gets a distinct value, so the output test can tell which source a field came from.
PoseSample Optical(uint64_t timestamp, float x)
{
    PoseSample s;
    s.timestamp = timestamp;
    s.position[0] = x;
    s.orientation[1] = 0.6f;
    s.orientation[3] = 0.8f;
    s.velocity[2] = 3.0f;
    s.acceleration[1] = -4.0f;
    return s;
}

class FusionVersion1 : public ::testing::Test {
protected:
    void UseSettings(bool withDefaults)
    {
        // Without defaults only the version key is set, so every smoothing key falls back to its
        // built-in value.
        if (withDefaults) {
            settings.LoadDefaults(kDefaultSettingsDocument);
        }
        settings.SetInt32("Tracking/Fusion/Version", 1);
        // The fusion is built after the version is set, so construction sees version 1.
        fusion = std::make_unique<ImuPhaseSpaceFusion>(2, &imu, &optical, &settings);
    }
    Pose Step(bool expected = true)
    {
        Pose out;
        EXPECT_EQ(fusion->GetPose(out), expected);
        return out;
    }

    test::LogCapture log;
    VRSettingsImpl settings;
    // Given the settings, each scripted source records in factorsSeen the RotLowPassFactor its
    // fetch ran with.
    test::ScriptedSource imu{&settings};
    test::ScriptedSource optical{&settings};
    std::unique_ptr<ImuPhaseSpaceFusion> fusion;
};

TEST_F(FusionVersion1, TurningSpeedSetsTheOpticalFactorOfTheNextFetch)
{
    UseSettings(true);
    struct Case {
        const char* name;
        float turnRate;  // radians per ms on every axis
        float nextFactor;
    };
    const Case cases[] = {
        {"below MinVel", 0.000004f, 0.00001f},
        {"above MaxVel", 0.0011f, 0.0f},
        {"in the ramp", 0.0005f, std::pow((0.0005f - 0.000005f) * (50.0f - 0.01f) / (0.001f - 0.000005f) + 1.01f, 1.5f) - 1.0f},
    };
    optical.history = {Optical(100, 1.0f)};
    for (const Case& c : cases) {
        imu.history = {Inertial(90, c.turnRate), Inertial(100, c.turnRate)};
        Step();
        // The factor computed from the first step's turning speed only shows in the second step's
        // fetch.
        Step();
        // The second fetch ran with the factor computed at the first step; the settings keep theirs.
        EXPECT_NEAR(optical.factorsSeen.back(), c.nextFactor, c.nextFactor * 1e-4f) << c.name;
        float configured = -1.0f;
        settings.GetFloat(kRotFactorKey, &configured);
        EXPECT_EQ(configured, 0.0f) << c.name;
    }
    // The very first fetch used the configured factor.
    EXPECT_EQ(optical.factorsSeen.front(), 0.0f);
    EXPECT_EQ(imu.factorsSeen.front(), 0.0f);
}

TEST_F(FusionVersion1, AbsentKeysUseTheirOwnFallbacks)
{
    UseSettings(false);
    optical.history = {Optical(100, 1.0f)};
    // MinVel 0.05, MaxVel 2, ExpGrowth 1, MinFilter 0.001, MaxFilter 50 when absent.
    const float speed = 0.0001f;
    imu.history = {Inertial(100, speed)};
    Step();
    Step();
    ASSERT_EQ(optical.factorsSeen.size(), 2u);
    EXPECT_EQ(optical.factorsSeen[0], 1.0f);  // absent RotLowPassFactor
    // The fallback MaxVel of 2 scales to 0.0002. The ramp gives 0.000095 / 0.000195 × 49.999 +
    // 0.001, about 24.36, and ExpGrowth 1 leaves it unchanged.
    const float expected = (speed - 0.000005f) * (50.0f - 0.001f) / (0.0002f - 0.000005f) + 0.001f;
    EXPECT_NEAR(optical.factorsSeen[1], expected, expected * 1e-4f);
}

TEST_F(FusionVersion1, ConfiguredFactorReturnsWhenAFetchFails)
{
    UseSettings(true);
    imu.history = {Inertial(100, 0.000001f)};  // still: the fusion's factor is 0.00001
    optical.history = {Optical(100, 1.0f)};
    Step();
    // Each source fails in turn; GetPose returns false, yet the settings key is restored
    // afterwards.
    for (test::ScriptedSource* failing : {&imu, &optical}) {
        failing->historyThrows = true;
        Step(false);
        failing->historyThrows = false;
        // The fetch ran with the fusion's factor; the global key holds the configured one again.
        EXPECT_EQ(failing->factorsSeen.back(), 0.00001f);
        float configured = -1.0f;
        settings.GetFloat(kRotFactorKey, &configured);
        EXPECT_EQ(configured, 0.0f);
    }
}

TEST_F(FusionVersion1, OutputTakesOpticalPlaceAndInertialMotion)
{
    UseSettings(true);
    PoseSample newest = Inertial(1000, 0.01f);
    newest.angularAcceleration[1] = 0.5f;
    imu.history = {Inertial(990, 0.0f), newest};
    optical.history = {Optical(980, 7.0f), Optical(999, 8.0f)};
    // Place, orientation, velocity and acceleration come from the newest optical sample (999, x
    // 8). Angular motion and the timestamp come from the newest inertial sample (1000).
    Pose out = Step();
    EXPECT_EQ(out.position[0], 8.0f);
    EXPECT_EQ(out.orientation[1], 0.6f);
    EXPECT_EQ(out.orientation[3], 0.8f);
    EXPECT_EQ(out.velocity[2], 3.0f);
    EXPECT_EQ(out.acceleration[1], -4.0f);
    EXPECT_EQ(out.angularVelocity[0], 0.01f);
    EXPECT_EQ(out.angularAcceleration[1], 0.5f);
    EXPECT_EQ(out.timestamp, 1000u);
}

TEST_F(FusionVersion1, ClockOffsetJumpsOverOneSecondAreReported)
{
    UseSettings(true);
    struct Case {
        uint64_t inertial, optical;
        bool reported;
    };
    // The offset is inertial minus optical time, starting from 0. It is reported only when it
    // moves by more than 1000 from the previous offset.
    const Case cases[] = {
        {5000, 100, true},     // offset 4900 after 0
        {6000, 1100, false},   // same offset
        {7100, 1100, true},    // offset 6000: 1100 more
        {7100, 1100, false},
        {7100, 2100, false},   // offset 5000: exactly 1000 less is not over
    };
    for (const Case& c : cases) {
        // Clearing first makes each check see only this step's message.
        log.Clear();
        imu.history = {Inertial(c.inertial, 0.0f)};
        optical.history = {Optical(c.optical, 0.0f)};
        Step();
        EXPECT_EQ(log.Has(" INFO  ", "Internal", kOutOfSync), c.reported) << c.inertial << " " << c.optical;
    }
}

TEST_F(FusionVersion1, OneSilentSourceRepeatsTheLastPlaceStampedWithTheInertialTime)
{
    UseSettings(true);
    Step(false);  // both silent: no pose

    imu.history = {Inertial(1234, 0.02f)};
    optical.history = {Optical(1230, 9.0f)};
    Step();

    optical.history.clear();
    imu.history = {Inertial(1300, 0.05f)};
    // With the optical source silent, the output keeps the last fused place, orientation and
    // timestamp 1234 rather than the new inertial 1300. The motion fields come back as zero.
    Pose out = Step();
    EXPECT_EQ(out.position[0], 9.0f);
    EXPECT_EQ(out.orientation[1], 0.6f);
    EXPECT_EQ(out.orientation[3], 0.8f);
    EXPECT_EQ(out.timestamp, 1234u);
    EXPECT_EQ(out.velocity[2], 0.0f);
    EXPECT_EQ(out.acceleration[1], 0.0f);
    EXPECT_EQ(out.angularVelocity[0], 0.0f);

    imu.history.clear();
    optical.history = {Optical(1400, 5.0f)};
    // With the inertial source silent, the new optical sample (x 5) is ignored and the same held
    // pose is returned.
    out = Step();
    EXPECT_EQ(out.position[0], 9.0f);
    EXPECT_EQ(out.timestamp, 1234u);

    optical.history.clear();
    // With both sources silent GetPose fails, even though a held pose exists.
    Step(false);
}

}  // namespace
}  // namespace qarnix
