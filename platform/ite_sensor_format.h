// The ITE inertial sensor as the sensor interface shows it: how it is recognised and the keys
// and scales of the values in its data reports. Shared by the source that reads it and the
// simulated sensor that plays it.
#pragma once

#include <cstdint>

#include "platform/sensor_api.h"

namespace qarnix::platform::sensors::ite {

inline constexpr Guid kSensorType{0xE83AF229, 0x8640, 0x4D18, {0xA2, 0x13, 0xE2, 0x26, 0x75, 0xEB, 0xB2, 0xC3}};
inline constexpr const char* kManufacturer = "ITE Tech. Inc.";
inline constexpr const char* kModel = "ITE Sensor";

// Every value of a data report is an unsigned 32-bit value of this format.
inline constexpr Guid kDataFormat{0xB14C764F, 0x07CF, 0x41E8, {0x9D, 0x82, 0xEB, 0xE3, 0xD0, 0x77, 0x6A, 0x6F}};
inline constexpr PropertyKey kCounter{kDataFormat, 10};
inline constexpr PropertyKey kAccel[3] = {{kDataFormat, 7}, {kDataFormat, 8}, {kDataFormat, 9}};
inline constexpr PropertyKey kMagn[3] = {{kDataFormat, 11}, {kDataFormat, 12}, {kDataFormat, 13}};
inline constexpr PropertyKey kGyro[3] = {{kDataFormat, 15}, {kDataFormat, 16}, {kDataFormat, 17}};

// The counter: 24 bits, counting down, eight ticks per microsecond.
inline constexpr uint32_t kCounterMask = 0xFFFFFF;
inline constexpr double kMicrosecondsPerTick = 0.125;

// Scales of the raw 16-bit values. The accelerometer and gyroscope send their two bytes
// swapped; the magnetometer's x and y axes point against the tracking frame's.
inline constexpr double kAccelGPerLsb = 0.0009765625;
inline constexpr double kGyroLsbPerDegPerSecond = 16.4;
inline constexpr double kMagnGaussPerLsb = 0.6 * 0.01;
inline constexpr double kMagnAxisSign[3] = {-1.0, -1.0, 1.0};

}  // namespace qarnix::platform::sensors::ite
