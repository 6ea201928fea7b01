// Still and circling motion of simulated tracked devices.
#include "platform/device_motion.h"

#include <cmath>
#include <numbers>

#include "math/quat.h"

namespace qarnix::platform {

DeviceMotionSample CircleAt(const CirclePath& path, double seconds)
{
    // A period that is not positive gives a rate of 0, so the device stays at centre + (radius, 0,
    // 0) with zero velocity. A period of 4 s gives pi/2 rad/s.
    const double lapRate = path.periodS > 0.0 ? 2.0 * std::numbers::pi / path.periodS : 0.0;  // radians per second
    const double yawRate = path.yawDegPerS * std::numbers::pi / 180.0;
    DeviceMotionSample s;
    const double phase = lapRate * seconds;
    s.position[0] = path.centre[0] + path.radius * std::cos(phase);
    s.position[1] = path.centre[1];
    s.position[2] = path.centre[2] + path.radius * std::sin(phase);
    // The velocity is the time derivative of the position: d/dt of r·cos(wt) is -r·w·sin(wt). The
    // y velocity stays 0.
    s.velocity[0] = -path.radius * lapRate * std::sin(phase);
    s.velocity[2] = path.radius * lapRate * std::cos(phase);
    // The yaw angle grows linearly with time about the vertical axis and is combined with the
    // start orientation. The matching angular velocity is set on y only.
    const Quatd yaw = AxisAngle(Vec3d{0.0, 1.0, 0.0}, yawRate * seconds);
    const Quatd q = Multiply(yaw, Quatd{path.start[0], path.start[1], path.start[2], path.start[3]});
    s.orientation[0] = q.x;
    s.orientation[1] = q.y;
    s.orientation[2] = q.z;
    s.orientation[3] = q.w;
    s.angularVelocity[1] = yawRate;
    return s;
}

DeviceMotion StillMotion(const double position[3], const double orientation[4])
{
    DeviceMotionSample sample;
    for (int i = 0; i < 3; ++i) sample.position[i] = position[i];
    for (int i = 0; i < 4; ++i) sample.orientation[i] = orientation[i];
    // The sample is captured by copy, and the time argument is ignored, so every call returns the
    // same pose.
    return [sample](double) { return sample; };
}

DeviceMotion CircleMotion(const CirclePath& path)
{
    // The path is captured by copy, so later changes to the caller's CirclePath do not move this
    // device.
    return [path](double seconds) { return CircleAt(path, seconds); };
}

}  // namespace qarnix::platform
