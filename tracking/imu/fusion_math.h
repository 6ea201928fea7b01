// Pure math of the IMU and PhaseSpace fusion: the turn-speed-driven smoothing
// factor, the yaw difference between two orientations, the position dead band.
#pragma once

#include <cstdint>
#include <vector>

#include "qarnix/tracking.h"

namespace qarnix {

// The version-1 tuning as read from the settings, velocities still in the
// settings' units (ten-thousandths of a radian per millisecond).
struct FusionSmoothingParams {
    float minVel = 0.0f;
    float maxVel = 0.0f;
    float expGrowth = 1.0f;
    float minFilter = 0.0f;
    float maxFilter = 0.0f;
};

// Smoothing factor below MinVel: next to no smoothing of the optical rotation.
inline constexpr float kFusionSlowFactor = 0.00001f;
// Smoothing factor above MaxVel: the optical rotation passes unfiltered.
inline constexpr float kFusionFastFactor = 0.0f;

// Mean turning speed of the samples: the means of the x, y and z angular
// velocities taken separately, their magnitudes averaged. Zero without samples.
float FusionTurningSpeed(const std::vector<PoseSample>& samples);

// The optical rotation low-pass factor for a turning speed (radians per millisecond).
float FusionSmoothingFactor(float turningSpeed, const FusionSmoothingParams& params);

// Angular acceleration of the fused pose: the newest inertial sample's, or, with
// more than four samples, the first five samples' sum scaled to per second and
// spread over all samples.
void FusionAngularAcceleration(const std::vector<PoseSample>& inertial, float out[3]);

// The rotation about the vertical axis, in degrees, that takes the heading of
// `from` to the heading of `to` (pitch and roll ignored), read as an Euler angle
// and so within ±90 degrees with the sign of the shorter turn.
float YawDifferenceDegrees(const float from[4], const float to[4]);

// Per axis: the last position where the new one moved by at most the dead band,
// otherwise half way between them.
void DeadBandPosition(const float measured[3], const float last[3], float out[3]);

inline constexpr float kFusionDeadBandMm = 2.0f;

}  // namespace qarnix
