// The fused headset end to end: InitHmdTracking builds it from a trackers file, the YEI
// source reads a simulated sensor on a pseudo-terminal, the PhaseSpace source an OWL
// server simulator on loopback, both following the same head motion; the sensor's
// gyroscope drifts in yaw.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "settings/default_settings.h"
#include "settings/vr_settings_impl.h"
#include "tests/fusion/simulated_head.h"
#include "tests/owl/sim_fixture.h"
#include "tests/settings/log_capture.h"
#include "tracking/tracking_service.h"
#include "tracking/tracking_setup.h"

namespace qarnix {
namespace {

constexpr uint32_t kTrackerId = 3;
constexpr float kHeadPositionMm[3] = {120.0f, 1650.0f, -340.0f};
constexpr uint64_t kSamples = 4000;  // 4 s of sensor time
constexpr int kMaxSteps = 40000;     // bounds the loop; reached only when something is broken
constexpr double kSettledFromS = test::kHoldFromS + 1.0;

// The runtime, config and home directories of one test, and its trackers file.
class TestDirectory {
public:
    TestDirectory()
    {
        char pattern[] = "/tmp/qarnix_fusion_XXXXXX";
        path_ = mkdtemp(pattern);
        for (const char* sub : {"run", "appdata"}) {
            std::filesystem::create_directories(path_ / sub);
        }
        setenv("XDG_RUNTIME_DIR", (path_ / "run").c_str(), 1);
        setenv("APPDATA", (path_ / "appdata").c_str(), 1);
        setenv("HOME", path_.c_str(), 1);
    }
    ~TestDirectory() { std::filesystem::remove_all(path_); }
    std::string TrackersFile() const
    {
        const auto file = path_ / "headset_trackers.json";
        std::ofstream(file) << R"({"trackers": [{"id": 3, "markers": [
            {"id": 0, "name": "front", "options": "pos=0,30,-90"},
            {"id": 1, "name": "left", "options": "pos=-80,20,-40"},
            {"id": 2, "name": "right", "options": "pos=80,20,-40"},
            {"id": 3, "name": "top", "options": "pos=0,95,0"}]}]})";
        return file.string();
    }

private:
    std::filesystem::path path_;
};

TEST(FusedHeadset, OpticalSystemHoldsTheDriftingSensorOnTheHeading)
{
    TestDirectory dir;
    test::LogCapture log;
    owlsim::ServerConfig config;
    config.autoStream = false;  // the test streams the head motion itself
    auto server = owltest::StartServer(config);
    ASSERT_NE(server, nullptr);
    auto fusedSensor = test::StartDriftingSensor();
    auto aloneSensor = test::StartDriftingSensor();

    VRSettingsImpl settings;
    settings.LoadDefaults(kDefaultSettingsDocument);
    settings.SetString("HmdTrackingType", "Fusion");
    settings.SetString("Tracking/HmdImu", "Yei");
    settings.SetString("Tracking/PhaseSpace/IpAddress", owltest::ServerName(*server).c_str());
    test::UseDriftingYei(settings, aloneSensor->TerminalPath());
    YeiTarget alone;
    ASSERT_TRUE(alone.Init(&settings));
    test::UseDriftingYei(settings, fusedSensor->TerminalPath());

    VRTrackingImpl tracking(&settings, nullptr);
    TrackingSetupContext context;
    context.tracking = &tracking;
    context.settings = &settings;
    context.devicesDirectory = "/nonexistent/";
    const std::string trackers = dir.TrackersFile();
    ASSERT_EQ(setup::InitHmdTracking(context, trackers.c_str(), false), VRTrackingError_None) << log.All();
    uint32_t hmd = 0;
    ASSERT_EQ(tracking.GetHmdRigidId(&hmd), VRTrackingError_None);
    EXPECT_TRUE(tracking.IsTrackingSystemConnected(TrackingSystem_PhaseSpace));
    EXPECT_TRUE(tracking.IsTrackingSystemConnected(TrackingSystem_Yei));

    auto motion = test::HeadMotion();
    float worstYawDeg = 0.0f;
    float worstPositionMm = 0.0f;
    int settledPoses = 0;
    uint64_t sensorTimeMs = 0;
    for (int step = 0; step < kMaxSteps && alone.Reader()->PacketsRead() < kSamples; ++step) {
        // The cameras see the head where the sensor last measured it.
        const Quatd head = test::HeadAt(*motion, sensorTimeMs);
        server->SendFrame(int64_t(sensorTimeMs), {test::RigidRecord(kTrackerId, head, kHeadPositionMm, int64_t(sensorTimeMs))});
        Pose pose;
        const EVRTrackingError result = tracking.GetHmdPose(&pose, 0, false);
        if (pose.timestamp > sensorTimeMs) {
            sensorTimeMs = pose.timestamp;
        }
        if (result == VRTrackingError_None && double(pose.timestamp) / 1000.0 >= kSettledFromS) {
            ++settledPoses;
            worstYawDeg = std::max(worstYawDeg, std::fabs(test::YawErrorDeg(*motion, pose)));
            for (int i = 0; i < 3; ++i) {
                worstPositionMm = std::max(worstPositionMm, std::fabs(pose.position[i] - kHeadPositionMm[i]));
            }
        }
        usleep(1000);
    }
    ASSERT_GE(alone.Reader()->PacketsRead(), kSamples);
    ASSERT_GT(settledPoses, 0);
    Pose alonePose;
    ASSERT_TRUE(alone.GetPose(0, alonePose));
    // Once settled the fused headset stays within 1° of the head's heading and within the
    // position dead band of its place, while the sensor alone has drifted by its bias over
    // 4 s: about 11.5°.
    EXPECT_LT(worstYawDeg, 1.0f);
    EXPECT_LE(worstPositionMm, 2.0f);
    EXPECT_GT(std::fabs(test::YawErrorDeg(*motion, alonePose)), 8.0f);

    tracking.RemoveAllTrackingSystems();
}

}  // namespace
}  // namespace qarnix
