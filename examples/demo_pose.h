// Reading the headset pose the way every tracking step of the demo reports it.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "qarnix/qarnix.h"

namespace demo {

inline constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;

// Rotation about the vertical (y) axis of an x, y, z, w quaternion, degrees in [-180, 180].
inline double YawDeg(const float q[4]) {
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    return std::atan2(2.0 * (w * y + x * z), 1.0 - 2.0 * (x * x + y * y)) * kRadToDeg;
}

// Waits one report interval, then reads the headset pose; says so when there is none yet.
inline bool NextHmdPose(qarnix::IVRTracking* tracking, std::chrono::milliseconds interval, bool raw,
                        qarnix::Pose* pose) {
    std::this_thread::sleep_for(interval);
    if (tracking->GetHmdPose(pose, 0, raw) == qarnix::VRTrackingError_None) return true;
    std::printf("  no headset pose yet\n");
    return false;
}

}  // namespace demo
