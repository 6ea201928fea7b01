// Still and circling motion of simulated tracked devices.
#include "platform/device_motion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qarnix::platform {

DeviceMotion StillMotion(const double position[3], const double orientation[4])
{
    DeviceMotionSample sample;
    for (int i = 0; i < 3; ++i) sample.position[i] = position[i];
    for (int i = 0; i < 4; ++i) sample.orientation[i] = orientation[i];
    return [sample](double) { return sample; };
}

DeviceMotion CircleMotion(const double centre[3], double radius, double periodS, double yawDegPerS,
                          const double startOrientation[4])
{
    const double cx = centre[0], cy = centre[1], cz = centre[2];
    double start[4] = {0.0, 0.0, 0.0, 1.0};
    if (startOrientation) std::copy(startOrientation, startOrientation + 4, start);
    const double lapRate = periodS > 0.0 ? 2.0 * std::numbers::pi / periodS : 0.0;  // radians per second
    const double yawRate = yawDegPerS * std::numbers::pi / 180.0;
    return [=](double seconds) {
        DeviceMotionSample s;
        const double phase = lapRate * seconds;
        s.position[0] = cx + radius * std::cos(phase);
        s.position[1] = cy;
        s.position[2] = cz + radius * std::sin(phase);
        s.velocity[0] = -radius * lapRate * std::sin(phase);
        s.velocity[2] = radius * lapRate * std::cos(phase);
        // yaw ⊗ start, the yaw a rotation about the vertical axis alone
        const double yaw = yawRate * seconds;
        const double sy = std::sin(yaw / 2.0), cw = std::cos(yaw / 2.0);
        s.orientation[0] = cw * start[0] + sy * start[2];
        s.orientation[1] = cw * start[1] + sy * start[3];
        s.orientation[2] = cw * start[2] - sy * start[0];
        s.orientation[3] = cw * start[3] - sy * start[1];
        s.angularVelocity[1] = yawRate;
        return s;
    };
}

}  // namespace qarnix::platform
