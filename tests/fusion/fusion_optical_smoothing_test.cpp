// Version 1 over the real PhaseSpace source: how fast the head turns decides how much
// the source smooths the optical rotation, through the factor written around the fetch.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <memory>

#include "settings/default_settings.h"
#include "settings/vr_settings_impl.h"
#include "tests/fusion/scripted_source.h"
#include "tests/fusion/simulated_head.h"
#include "tests/owl/sim_fixture.h"
#include "tests/settings/log_capture.h"
#include "tracking/imu/imu_phase_space_fusion.h"
#include "tracking/tracking_system_factory.h"

namespace qarnix {
namespace {

constexpr uint32_t kRigidId = 4;
constexpr uint32_t kTrackerId = 6;
constexpr float kPositionMm[3] = {0.0f, 1500.0f, 0.0f};
constexpr int kFramesBefore = 20;   // the head faces forward
constexpr int kFramesAfter = 100;   // the cameras see it turned by kTurnDeg
constexpr double kTurnDeg = 30.0;
constexpr int kMaxWaitSteps = 5000;  // bounds the wait for the first optical pose

struct Case {
    const char* name;
    float inertialTurn;    // radians per ms on every axis
    float expectedYawDeg;  // fused yaw at the end
};

// Runs the frames through the source and returns the fused yaw in degrees at the end.
float FusedYawAfterTurn(const Case& c)
{
    test::LogCapture log;
    owlsim::ServerConfig config;
    config.autoStream = false;
    auto server = owltest::StartServer(config);
    if (!server) return NAN;
    VRSettingsImpl settings;
    settings.LoadDefaults(kDefaultSettingsDocument);
    settings.SetInt32("Tracking/Fusion/Version", 1);
    settings.SetString("Tracking/PhaseSpace/IpAddress", owltest::ServerName(*server).c_str());
    std::unique_ptr<VRTrackingSystem> optical = CreateTrackingSystem(TrackingSystem_PhaseSpace);
    EXPECT_TRUE(optical->Init(&settings)) << log.All();
    RigidBodyMarker marker;
    marker.trackerId = kTrackerId;
    EXPECT_TRUE(optical->AddRigidBody(kRigidId, {marker}));

    test::ScriptedSource imu;
    PoseSample sample;
    for (float& w : sample.angularVelocity) w = c.inertialTurn;
    ImuPhaseSpaceFusion fusion(kRigidId, &imu, optical.get(), &settings);

    const Quatd ahead{};
    const Quatd turned = AxisAngle({0, 1, 0}, kTurnDeg * kDegToRadOf<double>);
    Pose pose;
    int64_t timeMs = 1;
    // The first frame must have arrived before the turn: it is where the smoothing starts from.
    for (int step = 0; step < kMaxWaitSteps; ++step, ++timeMs) {
        server->SendFrame(timeMs, {test::RigidRecord(kTrackerId, ahead, kPositionMm, timeMs)});
        sample.timestamp = uint64_t(timeMs);
        imu.history = {sample};
        usleep(1000);
        if (fusion.GetPose(pose) && std::fabs(pose.position[1] - kPositionMm[1]) < 1.0f && step >= kFramesBefore) break;
    }
    for (int frame = 0; frame < kFramesAfter; ++frame, ++timeMs) {
        server->SendFrame(timeMs, {test::RigidRecord(kTrackerId, turned, kPositionMm, timeMs)});
        sample.timestamp = uint64_t(timeMs);
        imu.history = {sample};
        usleep(1000);
        fusion.GetPose(pose);
    }
    const float forward[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    return YawDifferenceDegrees(forward, pose.orientation);
}

TEST(FusionOpticalSmoothing, StillHeadHoldsTheOpticalRotationFastHeadPassesIt)
{
    const Case cases[] = {
        // Below MinVel the factor is 0.00001: 100 ms of frames move the rotation by nothing.
        {"still", 0.000001f, 0.0f},
        // Above MaxVel the factor is 0: the source passes the optical rotation unfiltered.
        {"turning fast", 0.01f, float(kTurnDeg)},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(FusedYawAfterTurn(c), c.expectedYawDeg, 0.5f) << c.name;
    }
}

}  // namespace
}  // namespace qarnix
