// The pose arithmetic of the PhaseSpace source: server records to poses (a half
// turn about Y and the origin), the low-pass filter and the rates over a history.
#pragma once

#include <cstdint>
#include <deque>

#include "owl/protocol.h"
#include "qarnix/tracking.h"
#include "math/quat.h"
#include "math/vec3.h"
#include "tracking/pose_math.h"

namespace qarnix::phasespace {

// Tuning of the low-pass filter, as the settings give it.
struct LowPassSettings {
    float posThreshold = 0.0f;   // compared with the squared distance, mm²
    float rotFactor = 1.0f;      // 0 passes orientations through
    float rotThreshold = 0.0f;   // degrees²
};

// A rigid record in this system's frame: turned 180° about Y, minus the origin.
Pose RigidToPose(const OWL::Rigid& record, const float originMm[3]);
PoseSample ToSample(const Pose& pose);
void CopySampleToPose(const PoseSample& sample, Pose& pose);

// The per-axis difference of two orientations as the filter measures it, degrees.
Vec3 EulerDifferenceDeg(const Quat& a, const Quat& b);

// New pose from the previous output and the history (newest sample last): the
// position moves only beyond the threshold, the orientation is eased towards the samples.
void LowPassFilter(const Pose& previous, const std::deque<PoseSample>& history, const LowPassSettings& settings,
                   Pose& pose);

// Velocities and accelerations of every sample from its predecessors. A sample's
// rates depend only on the two samples before it, so when only the samples from
// index `from` on are new, starting there gives the same result as starting at 1.
void ComputeRates(std::deque<PoseSample>& history, size_t from = 1);

}  // namespace qarnix::phasespace
