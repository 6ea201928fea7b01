// The inertial sample pipeline shared by the IMU sources: tuning, filter state, the 16-entry
// rings, and the pure functions that turn one raw sample into an orientation.
#pragma once

#include <cstdint>

#include "math/quat.h"
#include "math/scalar.h"
#include "tracking/imu/mahony.h"

namespace qarnix::imu {

inline constexpr uint32_t kImuRingSize = 16;
inline constexpr float kWarmUpGain = 1000.0f;      // beta and twoKp right after start
inline constexpr float kMahonyGainLimit = 5.0f;    // clamp of Mahone2Kp / Mahone2Ki
inline constexpr float kMinLowPassFactor = 0.001f; // below this the low-pass is off

// Filter selection values (E_YEI_FILTER; E_ITE_FILTER uses 0 and 1).
inline constexpr int32_t kFilterMadgwick = 0;
inline constexpr int32_t kFilterMahony = 1;
inline constexpr int32_t kFilterCount = 5;

enum FilterMode : uint32_t { FilterMode_Madgwick = 0, FilterMode_Mahony = 1 };

struct ImuTuning {
    Vec3 gyroBias, accelBias, magnBias;
    Vec3 magnScale{1.0f, 1.0f, 1.0f};
    float biasThresholdFactor = 1.0f;
    float comDistMm = 0.0f;
    bool useMagnetometer = false;
    float lowPassFactor = 1.0f;
    float madgwickGain = 1.0f;
    float mahonyTwoKp = 1.0f;
    float mahonyTwoKi = 1.0f;
    int32_t filter = kFilterMadgwick;
    Quat mounting;
};

// The filters work with earth z up; tracking has y up: −90° about x turns one into the other.
inline const Quat kFilterToTracking = AxisAngle({1.0f, 0.0f, 0.0f}, -kPi / 2.0f);
// A level headset facing forward in the filter frame, so that the output starts at identity
// (with identity here, gyroscope integration alone would report the headset pitched by 90°).
inline const Quat kFilterLevel = AxisAngle({1.0f, 0.0f, 0.0f}, kPi / 2.0f);

struct FilterState {
    uint32_t mode = FilterMode_Madgwick;
    MahonyState mahony{kFilterLevel, {}};  // its quaternion is the filter quaternion of both filters
    float beta = kWarmUpGain;
    float twoKp = kWarmUpGain;
    float twoKi = 0.0f;
};

struct ImuRings {
    Vec3 angularVelocity[kImuRingSize];  // radians per second
    Vec3 angularChange[kImuRingSize];
    Quat orientation[kImuRingSize]{};
    uint32_t timestampUs[kImuRingSize]{};
    uint32_t writeIndex = 0, oldestIndex = 0, count = 0;

    uint32_t Newest() const { return (writeIndex + kImuRingSize - 1) % kImuRingSize; }
    void Clear() { writeIndex = oldestIndex = count = 0; }
};

struct ImuPipeline {
    ImuTuning tuning;
    FilterState filter;
    ImuRings rings;
    float yawCorrectionDeg = 0.0f;
};

struct ImuSample {
    Vec3 gyro, magn, accel;
    uint32_t timestampUs = 0;
    Quat orientation;  // the sensor's own filter result, identity when it has none
};

// Mounting rotation from Euler offsets in degrees and an axis order of exactly three
// characters from x, y, z (any case); later axes multiply on the left. An invalid order
// falls back to "xyz" and clears *orderValid.
Quat MountingRotation(Vec3 offsetsDeg, const char* order, bool* orderValid);

// The bias dead bands: readings within |bias × factor| become 0 (accelerometer y: 1.0).
Vec3 GyroDeadBand(Vec3 g, Vec3 bias, float factor);
Vec3 AccelDeadBand(Vec3 a, Vec3 bias, float factor);

// Earth field for the filters when a reference orientation replaces the magnetometer.
Vec3 ReferenceField(const Quat& reference);

// One filter step in the current mode. A zero magnetometer runs with all gains zero (gyroscope
// integration) against the unit field (1, 0, 0). Returns the filter quaternion.
Quat RunFilter(FilterState& state, Vec3 g, Vec3 a, Vec3 m, float dt);

// Applies a pending yaw correction once (1/100 of it, about the filter's z axis) and clears it.
void ApplyYawCorrection(FilterState& state, float& yawCorrectionDeg);

// Warm-up steps before each filter update.
void StepMadgwickWarmUp(FilterState& state, float madgwickGain);
void StepMahonyWarmUp(FilterState& state, float twoKp, float twoKi);

// The whole pipeline for one sample. reference is the source's reference orientation.
// Returns false when the sample was dropped (repeated timestamp).
bool ProcessImuSample(ImuPipeline& p, const ImuSample& s, const Quat& reference);

}  // namespace qarnix::imu
