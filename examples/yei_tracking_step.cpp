// The headset tracked end to end: simulated sensor on a pseudo-terminal, the YEI source's
// reader and filters, the tracking service's GetHmdPose.
#include "yei_tracking_step.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

#include "demo_pose.h"
#include "qarnix/qarnix.h"
#include "qarnix/tracking_setup.h"
#include "tools/yei_sim/yei_simulator.h"

namespace demo {

namespace {

// The simulated sensor's constant yaw rate, which the measured rate at the end is compared with.
constexpr double kYawDegPerSecond = 45.0;
// Written to "Tracking/Yei/ImuStreamPeriod" in microseconds.
constexpr int32_t kStreamPeriodUs = 1000;  // a 1 kHz sensor
constexpr int kReports = 6;
// Reports before this index set previousYaw but add nothing to the measured turn.
constexpr int kWarmUpReports = 1;  // the filter settles within a fraction of a second
constexpr auto kReportInterval = std::chrono::milliseconds(250);

}  // namespace

bool RunYeiTrackingStep() {
    std::printf("== InitHmdTracking with a simulated YEI sensor turning at %.0f deg/s\n", kYawDegPerSecond);
    qarnix::yeisim::YeiSimulator sensor(qarnix::yeisim::MakeConstantYawMotion(kYawDegPerSecond));
    std::string error;
    if (!sensor.OpenPty(&error) || !sensor.Start()) {
        std::printf("simulator: %s\n", error.c_str());
        return false;
    }
    std::printf("simulated sensor on %s\n", sensor.TerminalPath().c_str());

    // Both settings are written before InitHmdTracking, so the YEI source opens the simulator's
    // terminal.
    qarnix::IVRSettings* settings = qarnix::VRSettings();
    settings->SetString("Tracking/Yei/PortName", sensor.TerminalPath().c_str());
    settings->SetInt32("Tracking/Yei/ImuStreamPeriod", kStreamPeriodUs);
    const qarnix::EVRTrackingError result = qarnix::InitHmdTracking(nullptr, false);
    qarnix::IVRTracking* tracking = qarnix::VRTracking();
    // Success needs both a clean init and a connected YEI system. Either failing skips the loop,
    // so poses stays 0 and the step reports failure.
    const bool connected = tracking->IsTrackingSystemConnected(qarnix::TrackingSystem_Yei);
    std::printf("InitHmdTracking: %d, YEI connected: %s\n", int(result), connected ? "yes" : "no");

    int poses = 0, measured = 0;
    double previousYaw = 0.0, turned = 0.0;
    // Each attempt counts against kReports. An attempt that yields no pose is skipped without
    // updating previousYaw.
    for (int i = 0; result == qarnix::VRTrackingError_None && connected && i < kReports; ++i) {
        qarnix::Pose pose;
        if (!NextHmdPose(tracking, kReportInterval, false, &pose)) continue;
        const double yaw = YawDeg(pose.orientation);
        // A difference needs a previous yaw, so the first counted turn is between the first two
        // poses at or after the warm-up.
        if (i >= kWarmUpReports && poses > 0) {
            // std::remainder maps the difference into [−180, 180]. Going from 170° to −170° counts
            // as +20°, not −340°.
            turned += std::remainder(yaw - previousYaw, 360.0);
            ++measured;
        }
        previousYaw = yaw;
        ++poses;
        std::printf("  t=%6llu ms  orientation (%+.4f, %+.4f, %+.4f, %+.4f)  yaw %+7.2f deg  rate %+6.1f deg/s\n",
                    static_cast<unsigned long long>(pose.timestamp), pose.orientation[0], pose.orientation[1],
                    pose.orientation[2], pose.orientation[3], yaw, pose.angularVelocity[1] * 1000.0 * kRadToDeg);
    }
    if (measured > 0) {
        // Assumes each measured step took one kReportInterval. For example, 5 steps give 1.25 s,
        // so 45 deg/s should show about 56°.
        const double seconds = measured * std::chrono::duration<double>(kReportInterval).count();
        std::printf("after the warm-up the headset turned %.1f deg in %.2f s (%.1f deg/s; the sensor turns at %.0f deg/s)\n",
                    turned, seconds, turned / seconds, kYawDegPerSecond);
    }

    // Runs whether or not tracking worked, so the simulated source and its terminal do not outlive
    // the step.
    tracking->RemoveTrackingSystem(qarnix::TrackingSystem_Yei);
    sensor.Stop();
    return result == qarnix::VRTrackingError_None && connected && poses > 0;
}

}  // namespace demo
