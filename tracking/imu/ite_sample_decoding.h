// The ITE sensor's report values as samples: the counter as elapsed microseconds and the
// raw 16-bit accelerometer, magnetometer and gyroscope values in g, gauss and radians per second.
#pragma once

#include <cstdint>

#include "platform/sensor_api.h"
#include "tracking/imu/imu_pipeline.h"

namespace qarnix::imu {

// Microseconds between two readings of the down-counting 24-bit counter (the counter may have
// wrapped in between), whole microseconds, the fraction dropped.
uint32_t IteCounterDeltaUs(uint32_t previous, uint32_t counter);

float IteAccelG(uint32_t raw);
float IteGyroDegreesPerSecond(uint32_t raw);
float IteGyroRadiansPerSecond(uint32_t raw);
float IteMagnGauss(uint32_t raw, int axis);

// A report value that is an unsigned 32-bit value.
bool ReadIteValue(const platform::sensors::DataReport& report, const platform::sensors::PropertyKey& key,
                  uint32_t* value);

// Fills accelerometer, magnetometer and gyroscope of the sample from the report. A group
// whose three values are not all unsigned 32-bit values reads as zeros.
void DecodeIteValues(const platform::sensors::DataReport& report, ImuSample& sample);

}  // namespace qarnix::imu
