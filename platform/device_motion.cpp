// Still and circling motion of simulated tracked devices.
#include "platform/device_motion.h"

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

DeviceMotion CircleMotion(const double centre[3], double radius, double periodS, double yawDegPerS)
{
    const double cx = centre[0], cy = centre[1], cz = centre[2];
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
        const double yaw = yawRate * seconds;
        s.orientation[1] = std::sin(yaw / 2.0);
        s.orientation[3] = std::cos(yaw / 2.0);
        s.angularVelocity[1] = yawRate;
        return s;
    };
}

}  // namespace qarnix::platform
