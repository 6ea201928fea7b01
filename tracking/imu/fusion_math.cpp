// Pure math of the IMU and PhaseSpace fusion.
#include "tracking/imu/fusion_math.h"

#include <algorithm>
#include <cmath>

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
    // Heading alone: the quaternion keeps only its y and w parts.
    double fy = from[1], fw = from[3];
    double ty = to[1], tw = to[3];
    const double fn = std::sqrt(fy * fy + fw * fw);
    const double tn = std::sqrt(ty * ty + tw * tw);
    if (fn > 0.0) {
        fy /= fn;
        fw /= fn;
    } else {
        fy = 0.0;
        fw = 1.0;
    }
    if (tn > 0.0) {
        ty /= tn;
        tw /= tn;
    } else {
        ty = 0.0;
        tw = 1.0;
    }
    // from⁻¹ ⊗ to, both about y: the product stays about y.
    const double ry = fw * ty - fy * tw;
    const double rw = fw * tw + fy * ty;
    // The y angle of the x-y-z Euler decomposition: asin of matrix element (0, 2).
    const double m02 = std::clamp(2.0 * rw * ry, -1.0, 1.0);
    return static_cast<float>(std::asin(m02) * kRadiansToDegrees);
}

void DeadBandPosition(const float measured[3], const float last[3], float out[3])
{
    for (int i = 0; i < 3; ++i) {
        out[i] = std::fabs(measured[i] - last[i]) > kFusionDeadBandMm ? (measured[i] + last[i]) * 0.5f : last[i];
    }
}

}  // namespace qarnix
