// One head motion for every simulated tracker of the fusion tests: a simulated YEI
// sensor whose gyroscope drifts in yaw, and the OWL records of the same head.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "owl/protocol.h"
#include "qarnix/tracking.h"
#include "settings/vr_settings_impl.h"
#include "tools/yei_sim/yei_simulator.h"
#include "tracking/imu/fusion_math.h"
#include "tracking/imu/yei_target.h"

namespace qarnix::test {

inline constexpr uint32_t kSensorPeriodUs = 1000;
inline constexpr double kGyroBiasRadPerS = 0.05;  // about the vertical axis: 2.9°/s of drift
inline constexpr double kHoldFromS = 1.5;         // the head holds still from here on

// Still, a 60° turn, still again.
inline std::unique_ptr<yeisim::MotionScript> HeadMotion()
{
    const Quatd start{};
    const Quatd turned = AxisAngle({0, 1, 0}, 60.0 * kDegToRadOf<double>);
    return yeisim::MakeKeyframeMotion({{0.0, start}, {0.5, start}, {kHoldFromS, turned}});
}

// The head's orientation at a tracking timestamp (ms of the sensor clock, which starts with the motion).
inline Quatd HeadAt(const yeisim::MotionScript& motion, uint64_t timestampMs)
{
    return motion.At(double(timestampMs) / 1000.0).orientation;
}

// Yaw error (degrees) of a pose against the head at the pose's timestamp.
inline float YawErrorDeg(const yeisim::MotionScript& motion, const Pose& pose)
{
    const Quatd truth = HeadAt(motion, pose.timestamp);
    const float t[4] = {float(truth.x), float(truth.y), float(truth.z), float(truth.w)};
    return YawDifferenceDegrees(t, pose.orientation);
}

// A simulated sensor on a pseudo-terminal, streaming the head motion with a biased gyroscope.
inline std::unique_ptr<yeisim::YeiSimulator> StartDriftingSensor()
{
    yeisim::SensorNoise noise;
    noise.gyroBias = {0.0, kGyroBiasRadPerS, 0.0};
    auto sim = std::make_unique<yeisim::YeiSimulator>(HeadMotion(), noise);
    std::string error;
    EXPECT_TRUE(sim->OpenPty(&error)) << error;
    EXPECT_TRUE(sim->Start());
    return sim;
}

// The YEI settings of the tests: 1 kHz, Madgwick, and no magnetometer, so that nothing but
// the optical system can hold the heading.
inline void UseDriftingYei(VRSettingsImpl& settings, const std::string& port)
{
    settings.SetString("Tracking/Yei/PortName", port.c_str());
    settings.SetInt32("Tracking/Yei/ImuStreamPeriod", kSensorPeriodUs);
    settings.SetInt32("Tracking/Yei/Filter", YEI_FILTER_MADGWICK);
    settings.SetBool("Tracking/Yei/UseMagnetometer", false);
}

// The OWL record from which the PhaseSpace source makes this head pose: the source sees
// the server's frame turned half way round the vertical axis.
inline OWL::Rigid RigidRecord(uint32_t trackerId, const Quatd& head, const float positionMm[3], int64_t timeMs)
{
    const Quatd record = Multiply(head, AxisAngle({0, 1, 0}, -kPiOf<double>));
    OWL::Rigid rigid;
    rigid.id = trackerId;
    rigid.time = timeMs;
    rigid.cond = 10.0f;  // well above the default minimum condition
    rigid.pose[0] = -positionMm[0];
    rigid.pose[1] = positionMm[1];
    rigid.pose[2] = -positionMm[2];
    rigid.pose[3] = float(record.w);
    rigid.pose[4] = float(record.x);
    rigid.pose[5] = float(record.y);
    rigid.pose[6] = float(record.z);
    return rigid;
}

}  // namespace qarnix::test
