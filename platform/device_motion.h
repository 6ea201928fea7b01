// Motion models of simulated tracked devices: where a device is at a given time. The
// circling path is the one the optical server simulator moves its rigid bodies along.
#pragma once

#include <functional>

namespace qarnix::platform {

// Y up, radians; positions and velocities in the units of the model's own lengths.
struct DeviceMotionSample {
    double position[3] = {0.0, 0.0, 0.0};
    double orientation[4] = {0.0, 0.0, 0.0, 1.0};  // x, y, z, w
    double velocity[3] = {0.0, 0.0, 0.0};           // per second
    double angularVelocity[3] = {0.0, 0.0, 0.0};    // per second
};

using DeviceMotion = std::function<DeviceMotionSample(double seconds)>;

// Round a horizontal circle, one lap per periodS (none when not positive), starting at
// centre + (radius, 0, 0), while turning about the vertical axis from the start orientation.
struct CirclePath {
    double centre[3] = {0.0, 0.0, 0.0};
    double radius = 0.0;
    double periodS = 0.0;
    double yawDegPerS = 0.0;
    double start[4] = {0.0, 0.0, 0.0, 1.0};  // x, y, z, w
};

DeviceMotionSample CircleAt(const CirclePath& path, double seconds);

DeviceMotion StillMotion(const double position[3], const double orientation[4]);
DeviceMotion CircleMotion(const CirclePath& path);

}  // namespace qarnix::platform
