// What the simulated sensor measures for a motion state: gyroscope, accelerometer and
// magnetometer in the sensor frame, with optional bias and white noise.
#pragma once

#include <cstdint>
#include <random>

#include "tools/yei_sim/motion_script.h"

namespace qarnix::yeisim {

struct SensorNoise {
    Vec3d gyroBias;              // radians per second, added to every reading
    double gyroSigma = 0.0;   // standard deviations of the white noise per axis
    double accelSigma = 0.0;  // g
    double magnSigma = 0.0;   // gauss
    uint32_t seed = 1;
};

struct SensorReading {
    Vec3d gyro;   // radians per second
    Vec3d accel;  // g; reads +1 along the vertical axis at rest
    Vec3d magn;   // gauss
    Quatd orientation;  // the sensor's own filter output (the true orientation)
};

// The earth field of the simulation: horizontal part along +x, dipping 45° downwards.
inline constexpr Vec3d kEarthFieldGauss{0.35355339, -0.35355339, 0.0};

class SensorModel {
public:
    explicit SensorModel(const SensorNoise& noise = {});
    SensorReading Measure(const MotionState& state);

private:
    Vec3d Noise(double sigma);

    SensorNoise noise_;
    std::mt19937 rng_;
    std::normal_distribution<double> normal_{0.0, 1.0};
};

}  // namespace qarnix::yeisim
