// The fused headset with the headset's own ITE sensor: InitHmdTracking builds it from a
// trackers file; the ITE source reads the simulated sensor through the sensor interface, the
// PhaseSpace source an OWL server simulator on loopback, both following the same head motion;
// the sensor's gyroscope drifts in yaw. The test lets the sensor make its reports a few at a
// time and shows the cameras the head at the sensor's time.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/simulated_ite_sensor.h"
#include "settings/default_settings.h"
#include "settings/vr_settings_impl.h"
#include "tests/fusion/simulated_head.h"
#include "tests/owl/sim_fixture.h"
#include "tests/settings/log_capture.h"
#include "tests/support/test_dirs.h"
#include "tracking/imu/ite_reader.h"
#include "tracking/imu/ite_target.h"
#include "tracking/tracking_service.h"
#include "tracking/tracking_setup.h"

namespace qarnix {
namespace {

namespace sensors = platform::sensors;

constexpr uint32_t kTrackerId = 3;
constexpr float kHeadPositionMm[3] = {-60.0f, 1700.0f, 250.0f};
constexpr uint64_t kReportsPerStep = 4;
constexpr uint64_t kSteps = 1000;  // 4 s of sensor time at 1 kHz
constexpr int kWaitMs = 20000;     // bound of every wait; reached only when something is broken
constexpr double kSettledFromS = test::kHoldFromS + 1.0;

std::string WriteTrackersFile(const std::filesystem::path& dir) {
    const auto file = dir / "headset_trackers.json";
    std::ofstream(file) << R"({"trackers": [{"id": 3, "markers": [
        {"id": 0, "name": "front", "options": "pos=0,30,-90"},
        {"id": 1, "name": "left", "options": "pos=-80,20,-40"},
        {"id": 2, "name": "right", "options": "pos=80,20,-40"},
        {"id": 3, "name": "top", "options": "pos=0,95,0"}]}]})";
    return file.string();
}

TEST(FusedIteHeadset, OpticalSystemHoldsTheDriftingSensorOnTheHeading) {
    test::TestDirs dirs;
    test::LogCapture log;
    owlsim::ServerConfig serverConfig;
    serverConfig.autoStream = false;  // the test streams the head motion itself
    auto server = owltest::StartServer(serverConfig);
    ASSERT_NE(server, nullptr);

    sensors::SimulatedIteConfig sensorConfig;
    sensorConfig.paced = false;
    sensorConfig.motion = test::HeadMotion();
    sensorConfig.noise.gyroBias = {0.0, test::kGyroBiasRadPerS, 0.0};
    auto api = std::make_shared<sensors::SimulatedSensorApi>(sensorConfig);
    auto previous = sensors::InstallSensorApi(api);

    VRSettingsImpl settings;
    settings.LoadDefaults(kDefaultSettingsDocument);
    settings.SetString("HmdTrackingType", "Fusion");
    settings.SetString("Tracking/HmdImu", "Ite");
    settings.SetString("Tracking/PhaseSpace/IpAddress", owltest::ServerName(*server).c_str());
    settings.SetInt32("Tracking/Ite/EventsIntervalMs", 1);
    // Nothing but the optical system can hold the heading.
    settings.SetBool("Tracking/Ite/UseMagnetometer", false);

    {
        VRTrackingImpl tracking(&settings, nullptr);
        TrackingSetupContext context;
        context.tracking = &tracking;
        context.settings = &settings;
        context.devicesDirectory = "/nonexistent/";
        const std::string trackers = WriteTrackersFile(dirs.root());
        ASSERT_EQ(setup::InitHmdTracking(context, trackers.c_str(), false), VRTrackingError_None) << log.All();
        EXPECT_TRUE(tracking.IsTrackingSystemConnected(TrackingSystem_PhaseSpace));
        EXPECT_TRUE(tracking.IsTrackingSystemConnected(TrackingSystem_Ite));
        auto* ite = dynamic_cast<IteTarget*>(tracking.System(TrackingSystem_Ite));
        ASSERT_NE(ite, nullptr);

        auto motion = test::HeadMotion();
        float worstYawDeg = 0.0f;
        float worstPositionMm = 0.0f;
        int settledPoses = 0;
        uint64_t allowed = 0;
        for (uint64_t step = 0; step < kSteps; ++step) {
            allowed += kReportsPerStep;
            api->IteSensor().AllowReports(kReportsPerStep);
            for (int i = 0; i < kWaitMs && ite->Reader()->ReportsProcessed() < allowed; ++i) usleep(100);
            ASSERT_EQ(ite->Reader()->ReportsProcessed(), allowed);
            // The cameras see the head where the sensor last measured it.
            const uint64_t sensorTimeMs = api->IteSensor().LastReportTimeUs() / 1000;
            const Quatd head = test::HeadAt(*motion, sensorTimeMs);
            server->SendFrame(int64_t(sensorTimeMs),
                              {test::RigidRecord(kTrackerId, head, kHeadPositionMm, int64_t(sensorTimeMs))});
            usleep(1000);  // the optical source's reader polls every millisecond
            Pose pose;
            const EVRTrackingError result = tracking.GetHmdPose(&pose, 0, false);
            if (result == VRTrackingError_None && double(pose.timestamp) / 1000.0 >= kSettledFromS) {
                ++settledPoses;
                worstYawDeg = std::max(worstYawDeg, std::fabs(test::YawErrorDeg(*motion, pose)));
                for (int i = 0; i < 3; ++i)
                    worstPositionMm = std::max(worstPositionMm, std::fabs(pose.position[i] - kHeadPositionMm[i]));
            }
        }
        ASSERT_GT(settledPoses, 0);
        // Once settled the fused headset stays within 1° of the head's heading (the sensor
        // alone drifts by about 2.9° a second) and within the position dead band of its place.
        EXPECT_LT(worstYawDeg, 1.0f);
        EXPECT_LE(worstPositionMm, 2.0f);
        tracking.RemoveAllTrackingSystems();
    }
    sensors::InstallSensorApi(previous);
}

}  // namespace
}  // namespace qarnix
