// Madgwick's gradient-descent orientation filter (nine-axis MARG form and its six-axis reduction).
#pragma once

#include "math/quat.h"
#include "math/scalar.h"

namespace qarnix::imu {

// One update of q (sensor to earth, earth z up) with the gyroscope g in radians per second,
// the accelerometer a and the magnetometer m (any units; they are normalized), over dt seconds.
// A zero magnetometer runs the six-axis form; a zero accelerometer integrates the gyroscope alone.
void MadgwickUpdate(Quat& q, Vec3 g, Vec3 a, Vec3 m, float beta, float dt);

}  // namespace qarnix::imu
