// The headset tracked end to end by inertial and optical sources together: the optical
// heading holds the drifting gyroscope in place.
#include "fused_tracking_step.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "demo_pose.h"
#include "headset_trackers.h"
#include "owl_simulator_process.h"
#include "qarnix/qarnix.h"
#include "qarnix/tracking_setup.h"
#include "tools/yei_sim/yei_simulator.h"

namespace demo {

namespace {

constexpr int kTrackerId = 3;
constexpr int32_t kStreamPeriodUs = 1000;         // a 1 kHz sensor
constexpr double kGyroBiasRadPerS = 0.05;         // about the vertical axis: 2.9 deg/s of drift
constexpr double kTrueYawDeg = 180.0;             // the still head faces away from the server's axis
constexpr double kHeldWithinDeg = 2.0;            // what "holds the heading" means in the verdict
constexpr int kReports = 8;
// The first pose hands the inertial filter its optical reference; it settles a report later.
constexpr int kWarmUpReports = 2;
constexpr auto kReportInterval = std::chrono::milliseconds(250);

// The OWL server's view of the same head: still at 1.65 m, no yaw in the server's frame,
// which the PhaseSpace source turns half way round into the headset's frame.
constexpr const char* kOwlScript = "rate 960\nrigid 3 0 1650 0 0 1 0\n";

// The heading in [0, 360), as the half turn it should be reads best.
double HeadingDeg(const float q[4]) {
    const double yaw = YawDeg(q);
    return yaw < 0.0 ? yaw + 360.0 : yaw;
}

std::filesystem::path TempFile(const char* name) {
    return std::filesystem::temp_directory_path() / ("qarnix_demo_fusion_" + std::to_string(getpid()) + "_" + name);
}

std::string WriteTrackersFile() {
    const auto path = TempFile("trackers.json");
    std::ofstream(path) << HeadsetTrackersDocument(kTrackerId);
    return path.string();
}

// Restores a string setting when the step ends.
class StringSettingRestorer {
public:
    explicit StringSettingRestorer(const char* key) : key_(key) { qarnix::VRSettings()->GetString(key_, value_); }
    ~StringSettingRestorer() { qarnix::VRSettings()->SetString(key_, value_); }

private:
    const char* key_;
    char value_[qarnix::kSettingsStringSize] = {};
};

}  // namespace

bool RunFusedTrackingStep() {
    std::printf("== InitHmdTracking fusing a drifting YEI sensor (gyro bias %.1f deg/s) with PhaseSpace\n",
                kGyroBiasRadPerS * kRadToDeg);
    const auto scriptFile = TempFile("motion.txt");
    std::ofstream(scriptFile) << kOwlScript;
    OwlSimulatorProcess server;
    const bool serverStarted = server.Start(scriptFile.string());
    std::filesystem::remove(scriptFile);
    if (!serverStarted) {
        std::printf("could not start qarnix_owl_sim\n");
        return false;
    }

    namespace ys = qarnix::yeisim;
    const qarnix::Quatd head = qarnix::AxisAngle({0, 1, 0}, kTrueYawDeg / kRadToDeg);
    ys::SensorNoise noise;
    noise.gyroBias = {0.0, kGyroBiasRadPerS, 0.0};
    ys::YeiSimulator sensor(ys::MakeKeyframeMotion({{0.0, head}, {1.0, head}}), noise);
    std::string error;
    if (!sensor.OpenPty(&error) || !sensor.Start()) {
        std::printf("simulator: %s\n", error.c_str());
        return false;
    }
    std::printf("simulated sensor on %s, simulated server on %s; \"gyro alone\" below is the true yaw plus the "
                "integrated bias\n",
                sensor.TerminalPath().c_str(), server.Address().c_str());

    StringSettingRestorer typeRestorer("HmdTrackingType");
    qarnix::IVRSettings* settings = qarnix::VRSettings();
    bool useMagnetometer = true;
    settings->GetBool("Tracking/Yei/UseMagnetometer", &useMagnetometer);
    settings->SetString("HmdTrackingType", "Fusion");
    settings->SetString("Tracking/HmdImu", "Yei");
    settings->SetString("Tracking/PhaseSpace/IpAddress", server.Address().c_str());
    settings->SetString("Tracking/Yei/PortName", sensor.TerminalPath().c_str());
    settings->SetInt32("Tracking/Yei/ImuStreamPeriod", kStreamPeriodUs);
    // Without the magnetometer nothing but the optical system can hold the heading.
    settings->SetBool("Tracking/Yei/UseMagnetometer", false);
    const std::string trackersFile = WriteTrackersFile();
    const auto started = std::chrono::steady_clock::now();
    const qarnix::EVRTrackingError result = qarnix::InitHmdTracking(trackersFile.c_str(), false);
    std::filesystem::remove(trackersFile);
    qarnix::IVRTracking* tracking = qarnix::VRTracking();
    const bool connected = tracking->IsTrackingSystemConnected(qarnix::TrackingSystem_Yei) &&
                           tracking->IsTrackingSystemConnected(qarnix::TrackingSystem_PhaseSpace);
    std::printf("InitHmdTracking: %d, YEI and PhaseSpace connected: %s\n", int(result), connected ? "yes" : "no");

    int poses = 0, measured = 0;
    double worstErrorDeg = 0.0, gyroDriftDeg = 0.0;
    for (int i = 0; result == qarnix::VRTrackingError_None && connected && i < kReports; ++i) {
        qarnix::Pose pose;
        if (!NextHmdPose(tracking, kReportInterval, false, &pose)) continue;
        ++poses;
        const double fused = HeadingDeg(pose.orientation);
        const double errorDeg = std::remainder(fused - kTrueYawDeg, 360.0);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // The heading the biased gyroscope alone would have reached by now.
        gyroDriftDeg = kGyroBiasRadPerS * kRadToDeg * seconds;
        if (i >= kWarmUpReports) {
            worstErrorDeg = std::max(worstErrorDeg, std::fabs(errorDeg));
            ++measured;
        }
        std::printf("  t=%5.2f s  fused yaw %7.2f deg  true yaw %7.2f deg  (error %+7.2f)  gyro alone %7.2f deg\n",
                    seconds, fused, kTrueYawDeg, errorDeg, kTrueYawDeg + gyroDriftDeg);
    }
    if (measured > 0) {
        std::printf("verdict: %s: after the warm-up the fused yaw stayed within %.2f deg of the truth, "
                    "while the gyroscope alone would have drifted %+.1f deg\n",
                    worstErrorDeg <= kHeldWithinDeg ? "fusion holds the heading" : "fusion LOST the heading",
                    worstErrorDeg, gyroDriftDeg);
    }

    tracking->RemoveTrackingSystem(qarnix::TrackingSystem_Yei);
    tracking->RemoveTrackingSystem(qarnix::TrackingSystem_PhaseSpace);
    settings->SetBool("Tracking/Yei/UseMagnetometer", useMagnetometer);
    sensor.Stop();
    return result == qarnix::VRTrackingError_None && connected && poses > 0;
}

}  // namespace demo
