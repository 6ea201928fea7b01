// Pure math of the IMU and PhaseSpace fusion.
#include "tracking/imu/fusion_math.h"

#include <cmath>

#include "math/quat.h"

namespace qarnix {

namespace {

// The settings give the velocity limits in ten-thousandths of radians per millisecond.
constexpr float kVelocitySettingScale = 10000.0f;
// With more than this many inertial samples the angular acceleration is averaged.
constexpr size_t kAccelerationAverageAfter = 4;
constexpr size_t kAccelerationAveragedSamples = 5;
constexpr float kPerMillisecondToPerSecond = 1000.0f;
constexpr double kRadiansToDegrees = 180.0 / 3.14159265358979323846;

}  // namespace

float FusionTurningSpeed(const std::vector<PoseSample>& samples)
{
    if (samples.empty()) {
        return 0.0f;
    }
    float sum[3] = {0.0f, 0.0f, 0.0f};
    for (const PoseSample& s : samples) {
        for (int i = 0; i < 3; ++i) {
            sum[i] += s.angularVelocity[i];
        }
    }
    const float count = static_cast<float>(samples.size());
    return (std::fabs(sum[0] / count) + std::fabs(sum[1] / count) + std::fabs(sum[2] / count)) / 3.0f;
}

float FusionSmoothingFactor(float turningSpeed, const FusionSmoothingParams& params)
{
    const float minVel = params.minVel / kVelocitySettingScale;
    const float maxVel = params.maxVel / kVelocitySettingScale;
    if (turningSpeed < minVel) {
        return kFusionSlowFactor;
    }
    // Written as "not within" so that an unreadable (NaN) speed passes the rotation
    // unfiltered instead of handing NaN to the optical low-pass filter.
    if (!(turningSpeed <= maxVel)) {
        return kFusionFastFactor;
    }
    // MaxVel equal to MinVel leaves no ramp: stay at its start instead of dividing by zero.
    const float span = maxVel - minVel;
    const float ramp = span > 0.0f ? (turningSpeed - minVel) * (params.maxFilter - params.minFilter) / span : 0.0f;
    return std::pow(ramp + params.minFilter + 1.0f, params.expGrowth) - 1.0f;
}

void FusionAngularAcceleration(const std::vector<PoseSample>& inertial, float out[3])
{
    for (int i = 0; i < 3; ++i) {
        out[i] = 0.0f;
    }
    if (inertial.empty()) {
        return;
    }
    if (inertial.size() <= kAccelerationAverageAfter) {
        for (int i = 0; i < 3; ++i) {
            out[i] = inertial.back().angularAcceleration[i];
        }
        return;
    }
    for (size_t k = 0; k < kAccelerationAveragedSamples; ++k) {
        for (int i = 0; i < 3; ++i) {
            out[i] += inertial[k].angularAcceleration[i] * kPerMillisecondToPerSecond;
        }
    }
    const float count = static_cast<float>(inertial.size());
    for (int i = 0; i < 3; ++i) {
        out[i] /= count;
    }
}

float YawDifferenceDegrees(const float from[4], const float to[4])
{
    // Heading alone: the quaternions keep only their y and w parts (no heading: none turned).
    const Quatd f = Normalize(Quatd{0.0, from[1], 0.0, from[3]});
    const Quatd t = Normalize(Quatd{0.0, to[1], 0.0, to[3]});
    // from⁻¹ ⊗ to, both about y, stays about y; its y angle of the x-y-z Euler decomposition.
    return static_cast<float>(EulerXYZ(Multiply(Conjugate(f), t)).y * kRadiansToDegrees);
}

void DeadBandPosition(const float measured[3], const float last[3], float out[3])
{
    for (int i = 0; i < 3; ++i) {
        out[i] = std::fabs(measured[i] - last[i]) > kFusionDeadBandMm ? (measured[i] + last[i]) * 0.5f : last[i];
    }
}

}  // namespace qarnix
