// The fusion over the real YEI source: a simulated sensor with a drifting gyroscope on a
// pseudo-terminal, the optical orientation following the same head motion.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "settings/default_settings.h"
#include "settings/vr_settings_impl.h"
#include "tests/fusion/scripted_source.h"
#include "tests/fusion/simulated_head.h"
#include "tracking/imu/imu_phase_space_fusion.h"

namespace qarnix {
namespace {

constexpr uint64_t kSamples = 4000;  // 4 s of sensor time
constexpr int kMaxSteps = 40000;     // bounds the loop; reached only when something is broken
constexpr double kSettledFromS = test::kHoldFromS + 1.0;

TEST(FusionWithYei, OpticalReferenceHoldsTheDriftingGyroscopeOnTheHeading)
{
    auto fusedSensor = test::StartDriftingSensor();
    auto aloneSensor = test::StartDriftingSensor();
    VRSettingsImpl settings;
    settings.LoadDefaults(kDefaultSettingsDocument);
    test::UseDriftingYei(settings, fusedSensor->TerminalPath());
    YeiTarget fusedImu;
    ASSERT_TRUE(fusedImu.Init(&settings));
    test::UseDriftingYei(settings, aloneSensor->TerminalPath());
    YeiTarget alone;
    ASSERT_TRUE(alone.Init(&settings));

    test::ScriptedSource optical;
    ImuPhaseSpaceFusion fusion(0, &fusedImu, &optical, &settings);
    auto motion = test::HeadMotion();

    float worstFusedDeg = 0.0f;
    for (int step = 0; step < kMaxSteps && alone.Reader()->PacketsRead() < kSamples; ++step) {
        // The optical system sees the head where the sensor last measured it.
        Pose latest;
        if (fusedImu.GetPose(0, latest)) {
            const Quatd head = test::HeadAt(*motion, latest.timestamp);
            const float q[4] = {float(head.x), float(head.y), float(head.z), float(head.w)};
            std::copy_n(q, 4, optical.pose.orientation);
        }
        Pose pose;
        if (fusion.GetPose(pose) && double(pose.timestamp) / 1000.0 >= kSettledFromS) {
            worstFusedDeg = std::max(worstFusedDeg, std::fabs(test::YawErrorDeg(*motion, pose)));
        }
        usleep(1000);
    }
    ASSERT_GE(alone.Reader()->PacketsRead(), kSamples);
    Pose alonePose;
    ASSERT_TRUE(alone.GetPose(0, alonePose));
    // Held on the heading within 1° (it settles near 0.02°), while the gyroscope alone has
    // drifted by the bias over 4 s: about 11.5°.
    EXPECT_LT(worstFusedDeg, 1.0f);
    EXPECT_GT(std::fabs(test::YawErrorDeg(*motion, alonePose)), 8.0f);
}

}  // namespace
}  // namespace qarnix
