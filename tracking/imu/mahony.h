// Mahony's complementary orientation filter with a per-sample time step.
#pragma once

#include "math/quat.h"
#include "math/scalar.h"

namespace qarnix::imu {

struct MahonyState {
    Quat q;             // sensor to earth, earth z up
    Vec3 integralFB;    // integral of the error, scaled by twoKi
};

// One update with the gyroscope g in radians per second, accelerometer a and magnetometer m
// (normalized here), over dt seconds. A zero magnetometer corrects from gravity alone; a zero
// accelerometer integrates the gyroscope alone.
void MahonyUpdate(MahonyState& state, Vec3 g, Vec3 a, Vec3 m, float twoKp, float twoKi, float dt);

}  // namespace qarnix::imu
