// Turns simulated sensor readings into pipeline samples for the tests.
#pragma once

#include "tools/yei_sim/sensor_model.h"
#include "tracking/imu/imu_pipeline.h"

namespace qarnix::imu::test {

// Narrows the simulator's doubles to the pipeline's floats.
inline Vec3 ToVec(Vec3d v) { return {float(v.x), float(v.y), float(v.z)}; }
// Quat takes x, y, z, w, which is the order used here.
inline Quat ToQuat(Quatd q) { return {float(q.x), float(q.y), float(q.z), float(q.w)}; }

// Copies every reading, the sensor's own orientation included; the timestamp is given by the
// caller.
inline ImuSample ToSample(const yeisim::SensorReading& r, uint32_t timestampUs) {
    ImuSample s;
    s.gyro = ToVec(r.gyro);
    s.accel = ToVec(r.accel);
    s.magn = ToVec(r.magn);
    s.orientation = ToQuat(r.orientation);
    s.timestampUs = timestampUs;
    return s;
}

// kPi comes from the pipeline headers.
inline float Degrees(float radians) { return radians * 180.0f / kPi; }

}  // namespace qarnix::imu::test
