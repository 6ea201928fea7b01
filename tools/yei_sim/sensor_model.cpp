// Sensor readings from the motion state.
#include "tools/yei_sim/sensor_model.h"

namespace qarnix::yeisim {

SensorModel::SensorModel(const SensorNoise& noise) : noise_(noise), rng_(noise.seed) {}

// A sigma of zero or less draws nothing, so that axis leaves the generator's sequence untouched.
// Otherwise x, y and z each take one standard normal draw in that order.
Vec3d SensorModel::Noise(double sigma) {
    if (sigma <= 0.0) return {};
    return Vec3d{normal_(rng_), normal_(rng_), normal_(rng_)} * sigma;
}

SensorReading SensorModel::Measure(const MotionState& state) {
    // The conjugate inverts the unit orientation, mapping tracking-frame vectors into the sensor
    // frame. At the identity orientation, the accelerometer reads (0, 1, 0) plus noise and the
    // magnetometer reads the earth field unchanged.
    const Quatd toSensor = Conjugate(state.orientation);
    SensorReading r;
    r.gyro = state.angularVelocity + noise_.gyroBias + Noise(noise_.gyroSigma);
    r.accel = Rotate(toSensor, {0.0, 1.0, 0.0}) + Noise(noise_.accelSigma);
    r.magn = Rotate(toSensor, kEarthFieldGauss) + Noise(noise_.magnSigma);
    r.orientation = state.orientation;
    return r;
}

}  // namespace qarnix::yeisim
