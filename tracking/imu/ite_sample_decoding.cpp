// Conversions of the ITE sensor's raw values.
#include "tracking/imu/ite_sample_decoding.h"

#include "platform/ite_sensor_format.h"

namespace qarnix::imu {

namespace ite = platform::sensors::ite;

namespace {

// Reads the low 16 bits as a signed value in the order they arrive, without a byte swap. This is
// the form the magnetometer uses.
int16_t Low16(uint32_t raw) { return int16_t(uint16_t(raw)); }

// Swaps the two low bytes before reading them as signed. For example, raw 0x0001 becomes 0x0100 =
// 256, and raw 0x00FF becomes 0xFF00 = −256.
int16_t Low16Swapped(uint32_t raw) {
    const uint16_t u = uint16_t(raw);
    return int16_t(uint16_t((u << 8) | (u >> 8)));
}

// The three values of a group, or false when one of them cannot be read.
bool ReadGroup(const platform::sensors::DataReport& report, const platform::sensors::PropertyKey (&keys)[3],
               uint32_t (&raw)[3]) {
    // Stops at the first axis that cannot be read, so raw may be only partly written when this
    // returns false.
    for (int axis = 0; axis < 3; ++axis)
        if (!ReadIteValue(report, keys[axis], &raw[axis])) return false;
    return true;
}

}  // namespace

// The mask keeps a wrap correct. With previous 5 and counter 0xFFFFFE, the counter has counted
// 5…0, 0xFFFFFF, 0xFFFFFE, which is 7 ticks, and (5 − 0xFFFFFE) & mask also gives 7.
uint32_t IteCounterDeltaUs(uint32_t previous, uint32_t counter) {
    // Counting down: the ticks since the previous reading are previous − counter modulo 2²⁴.
    const uint32_t ticks = (previous - counter) & ite::kCounterMask;
    return uint32_t(double(ticks) * ite::kMicrosecondsPerTick);
}

float IteAccelG(uint32_t raw) { return float(Low16Swapped(raw) * ite::kAccelGPerLsb); }

float IteGyroDegreesPerSecond(uint32_t raw) {
    int32_t v = Low16Swapped(raw);
    // Moves negative readings one step toward zero, so −32768 to 32767 becomes the symmetric range
    // −32767 to 32767, and −1 reads as 0.
    if (v < 0) v += 1;
    return float(v / ite::kGyroLsbPerDegPerSecond);
}

float IteGyroRadiansPerSecond(uint32_t raw) { return IteGyroDegreesPerSecond(raw) * kPi / 180.0f; }

float IteMagnGauss(uint32_t raw, int axis) {
    // Each axis takes its sign from kMagnAxisSign, so axis must be 0, 1 or 2.
    return float(Low16(raw) * ite::kMagnGaussPerLsb * ite::kMagnAxisSign[axis]);
}

bool ReadIteValue(const platform::sensors::DataReport& report, const platform::sensors::PropertyKey& key,
                  uint32_t* value) {
    platform::sensors::PropValue v;
    return !platform::sensors::Failed(report.GetSensorValue(key, &v)) && v.AsUInt32(value);
}

void DecodeIteValues(const platform::sensors::DataReport& report, ImuSample& sample) {
    uint32_t raw[3];
    // The groups are decoded independently, so a failed magnetometer read zeroes only the
    // magnetometer.
    sample.accel = ReadGroup(report, ite::kAccel, raw) ? Vec3{IteAccelG(raw[0]), IteAccelG(raw[1]), IteAccelG(raw[2])} : Vec3{};
    sample.magn = ReadGroup(report, ite::kMagn, raw)
                      ? Vec3{IteMagnGauss(raw[0], 0), IteMagnGauss(raw[1], 1), IteMagnGauss(raw[2], 2)}
                      : Vec3{};
    sample.gyro = ReadGroup(report, ite::kGyro, raw)
                      ? Vec3{IteGyroRadiansPerSecond(raw[0]), IteGyroRadiansPerSecond(raw[1]), IteGyroRadiansPerSecond(raw[2])}
                      : Vec3{};
}

}  // namespace qarnix::imu
