// Motion models of simulated tracked devices: where a device is at a given time.
// Shapes follow the simulators' models (a device at rest; a horizontal circle while
// turning about the vertical axis, as the optical server simulator moves its rigid bodies).
#pragma once

#include <functional>

namespace qarnix::platform {

// Y up, metres and radians, in the simulated runtime's tracking space.
struct DeviceMotionSample {
    double position[3] = {0.0, 0.0, 0.0};
    double orientation[4] = {0.0, 0.0, 0.0, 1.0};  // x, y, z, w
    double velocity[3] = {0.0, 0.0, 0.0};           // per second
    double angularVelocity[3] = {0.0, 0.0, 0.0};    // per second
};

using DeviceMotion = std::function<DeviceMotionSample(double seconds)>;

DeviceMotion StillMotion(const double position[3], const double orientation[4]);

// Round a horizontal circle, one lap per periodS (none when not positive), starting at
// centre + (radius, 0, 0), while turning about the vertical axis from the start orientation
// (x, y, z, w; the identity when null). Positions and velocities keep the units of centre
// and radius.
DeviceMotion CircleMotion(const double centre[3], double radius, double periodS, double yawDegPerS,
                          const double startOrientation[4] = nullptr);

}  // namespace qarnix::platform
