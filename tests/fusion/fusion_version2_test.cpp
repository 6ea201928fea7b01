// Version 2: inertial orientation, yaw drift correction with its threshold, optical
// reference, position dead band; invalid versions; creation through the factory.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "settings/default_settings.h"
#include "settings/vr_settings_impl.h"
#include "tests/fusion/scripted_source.h"
#include "tests/settings/log_capture.h"
#include "tracking/imu/imu_phase_space_fusion.h"
#include "tracking/tracking_system_factory.h"

namespace qarnix {
namespace {

constexpr uint32_t kRigid = 5;
// Radians per millisecond that turn faster than the still limit of 0.1 degrees per ms.
constexpr float kFastTurn = 0.2f * test::kPi / 180.0f;

class FusionVersion2 : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings.LoadDefaults(kDefaultSettingsDocument);
        fusion = std::make_unique<ImuPhaseSpaceFusion>(kRigid, &imu, &optical, &settings);
    }
    // One fused step with the optical heading at yawDeg and the inertial one at 0.
    Pose Step(float yawDeg, float turnRate = 0.0f)
    {
        test::YawPitch(yawDeg, 0.0f, optical.pose.orientation);
        imu.pose.angularVelocity[1] = turnRate;
        Pose out;
        EXPECT_TRUE(fusion->GetPose(out));
        return out;
    }

    test::LogCapture log;
    VRSettingsImpl settings;
    test::ScriptedSource imu;
    test::ScriptedSource optical;
    std::unique_ptr<ImuPhaseSpaceFusion> fusion;
};

TEST_F(FusionVersion2, OutputIsTheInertialPoseWithTheOpticalOrientationAsReference)
{
    EXPECT_EQ(fusion->Version(), 2);
    ASSERT_EQ(optical.hmdFilterCalls.size(), 1u);
    EXPECT_FALSE(optical.hmdFilterCalls[0]);

    test::YawPitch(20.0f, 5.0f, imu.pose.orientation);
    imu.pose.velocity[0] = 1.0f;
    imu.pose.angularVelocity[2] = 0.004f;
    imu.pose.angularAcceleration[0] = 0.0003f;
    imu.pose.timestamp = 777;
    test::YawPitch(25.0f, 0.0f, optical.pose.orientation);
    optical.pose.timestamp = 9999;
    Pose out;
    ASSERT_TRUE(fusion->GetPose(out));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(out.orientation[i], imu.pose.orientation[i]);
    }
    EXPECT_EQ(out.velocity[0], 1.0f);
    EXPECT_EQ(out.angularVelocity[2], 0.004f);
    EXPECT_EQ(out.angularAcceleration[0], 0.0003f);
    EXPECT_EQ(out.timestamp, 777u);

    float reference[4];
    imu.ReferenceOrientation(reference);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(reference[i], optical.pose.orientation[i]);
    }
    EXPECT_TRUE(imu.yawCorrections.empty());  // 5 degrees is inside the threshold
}

TEST_F(FusionVersion2, PositionDeadBandOfTwoMillimetres)
{
    // The first optical position is taken as it is, not half way from the origin; from there
    // a jump is followed half way.
    optical.pose.position[0] = 100.0f;
    Pose out = Step(0.0f);
    EXPECT_FLOAT_EQ(out.position[0], 100.0f);
    optical.pose.position[0] = 200.0f;
    out = Step(0.0f);
    EXPECT_FLOAT_EQ(out.position[0], 150.0f);

    struct Case {
        int axis;
        float jump;     // optical position moved by this from the last output
        float expected; // output position moved by this
    };
    const Case cases[] = {
        {0, 1.5f, 0.0f}, {0, 4.0f, 2.0f}, {1, -1.5f, 0.0f}, {1, -4.0f, -2.0f},
        {2, 2.0f, 0.0f}, {2, 4.0f, 2.0f}, {0, -2.5f, -1.25f},
    };
    for (const Case& c : cases) {
        const float before[3] = {out.position[0], out.position[1], out.position[2]};
        for (int i = 0; i < 3; ++i) {
            optical.pose.position[i] = before[i];
        }
        optical.pose.position[c.axis] += c.jump;
        out = Step(0.0f);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(out.position[i], before[i] + (i == c.axis ? c.expected : 0.0f))
                << "axis " << c.axis << " jump " << c.jump;
        }
    }
}

TEST_F(FusionVersion2, YawDriftThresholdGrowsToFifteenAndResetsWhenTurningFast)
{
    struct Case {
        float opticalYaw;
        float turnRate;
        bool corrected;
        float thresholdAfter;
    };
    const Case cases[] = {
        {12.0f, 0.0f, true, 11.0f},        // 12 degrees while still: corrected
        {10.95f, 0.0f, false, 11.0f},      // the next one needs more than 11
        {-11.05f, 0.0f, true, 12.0f},
        {12.0f, 0.0f, false, 12.0f},
        {20.0f, 0.0f, true, 13.0f},
        {20.0f, 0.0f, true, 14.0f},
        {20.0f, 0.0f, true, 15.0f},
        {20.0f, 0.0f, true, 15.0f},        // capped at 15
        {14.9f, 0.0f, false, 15.0f},
        {20.0f, kFastTurn, false, 10.0f},  // turning fast: no correction, reset
        {20.0f, -kFastTurn, false, 10.0f},
        {10.5f, 0.0f, true, 11.0f},
    };
    size_t corrections = 0;
    for (const Case& c : cases) {
        Step(c.opticalYaw, c.turnRate);
        if (c.corrected) {
            ++corrections;
            ASSERT_EQ(imu.yawCorrections.size(), corrections) << c.opticalYaw;
            EXPECT_NEAR(imu.yawCorrections.back(), c.opticalYaw, 1e-3f);
        } else {
            EXPECT_EQ(imu.yawCorrections.size(), corrections) << c.opticalYaw;
        }
        EXPECT_FLOAT_EQ(fusion->YawThreshold(), c.thresholdAfter) << c.opticalYaw;
    }
}

TEST_F(FusionVersion2, MissingPosesNeitherInventNorSteer)
{
    optical.pose.position[0] = 40.0f;
    Step(0.0f);
    const int references = imu.referenceCount;

    // No optical pose: the inertial orientation still comes through, nothing is steered or moved.
    optical.hasPose = false;
    optical.pose.position[0] = 400.0f;
    Pose out = Step(30.0f);
    EXPECT_EQ(imu.referenceCount, references);
    EXPECT_TRUE(imu.yawCorrections.empty());
    EXPECT_FLOAT_EQ(out.position[0], 40.0f);  // where the head was last seen

    // No inertial pose: no fused pose.
    imu.hasPose = false;
    optical.hasPose = true;
    EXPECT_FALSE(fusion->GetPose(out));
}

TEST_F(FusionVersion2, FastTurnResetsTheThresholdWithoutAnOpticalPose)
{
    Step(12.0f);
    ASSERT_FLOAT_EQ(fusion->YawThreshold(), 11.0f);
    optical.hasPose = false;
    Step(0.0f, kFastTurn);
    EXPECT_FLOAT_EQ(fusion->YawThreshold(), 10.0f);
    // Back in sight and still: a drift just over 10 degrees is corrected again.
    optical.hasPose = true;
    Step(10.5f);
    ASSERT_EQ(imu.yawCorrections.size(), 2u);
    EXPECT_NEAR(imu.yawCorrections.back(), 10.5f, 1e-3f);
}

TEST(FusionVersion, OtherVersionsFailAtConstructionAndEveryPose)
{
    for (int32_t version : {3, 0, -1}) {
        test::LogCapture log;
        VRSettingsImpl settings;
        settings.SetInt32("Tracking/Fusion/Version", version);
        test::ScriptedSource imu(&settings), optical(&settings);
        optical.history.resize(2);
        imu.history.resize(2);
        ImuPhaseSpaceFusion fusion(0, &imu, &optical, &settings);
        EXPECT_TRUE(log.Has(" ERROR ", "Fusion", "Invalid fusion version.")) << version;
        EXPECT_TRUE(optical.hmdFilterCalls.empty());
        for (int i = 0; i < 2; ++i) {
            log.Clear();
            Pose pose;
            EXPECT_FALSE(fusion.GetPose(pose));
            EXPECT_TRUE(log.Has(" ERROR ", "Fusion", "Invalid fusion version.")) << version;
        }
        EXPECT_TRUE(imu.factorsSeen.empty());
    }
}

TEST(FusionVersion, AbsentVersionKeyMeansVersion2)
{
    VRSettingsImpl empty;
    test::ScriptedSource imu, optical;
    ImuPhaseSpaceFusion fusion(0, &imu, &optical, &empty);
    EXPECT_EQ(fusion.Version(), 2);
    EXPECT_EQ(optical.hmdFilterCalls.size(), 1u);
}

TEST(FusionFactory, BuiltInCreatorMakesTheImuPhaseSpaceFusion)
{
    VRSettingsImpl settings;
    settings.LoadDefaults(kDefaultSettingsDocument);
    test::ScriptedSource imu, optical;
    imu.pose.timestamp = 42;
    std::unique_ptr<VRTrackingSystemsFusion> fusion = CreateTrackingFusion(3, &imu, &optical, &settings);
    ASSERT_NE(fusion, nullptr);
    ASSERT_NE(dynamic_cast<ImuPhaseSpaceFusion*>(fusion.get()), nullptr);
    Pose pose;
    ASSERT_TRUE(fusion->GetPose(pose));
    EXPECT_EQ(pose.timestamp, 42u);
}

}  // namespace
}  // namespace qarnix
