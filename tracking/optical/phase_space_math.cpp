// PhaseSpace pose arithmetic.
#include "tracking/optical/phase_space_math.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qarnix::phasespace {
namespace {

// The Y half turn is built from this angle, so every pose RigidToPose produces is rotated 180°
// about Y.
constexpr float kHalfTurn = 3.14159274f;         // π as a float: the Y turn's angle
constexpr float kRadToDeg = 57.2957795f;
constexpr float kDegHalfCircle = 180.0f;
constexpr float kDegFullCircle = 360.0f;
constexpr float kMsPerSecond = 1000.0f;
// The rotation filter halves its running sum after adding each sample, so newer samples weigh
// more: two samples each 4 degrees² off give 2, then (2 + 4) × 0.5 = 3.
constexpr float kAccumulatorDecay = 0.5f;

Quat OrientationOf(const PoseSample& s) { return {s.orientation[0], s.orientation[1], s.orientation[2], s.orientation[3]}; }

// (0, sin(π/2), 0, cos(π/2)) in single precision.
Quat YHalfTurn() { return AxisAngle(Vec3{0.0f, 1.0f, 0.0f}, kHalfTurn); }

}  // namespace

Pose RigidToPose(const OWL::Rigid& r, const float origin[3]) {
    Pose pose;
    Quat turn = YHalfTurn();
    // The position is rotated first and the origin subtracted afterwards, so the origin settings
    // are read in the turned frame and not in the server's frame.
    Vec3 p = Rotate(turn, LoadVec3(r.pose));
    pose.position[0] = p.x - origin[0];
    pose.position[1] = p.y - origin[1];
    pose.position[2] = p.z - origin[2];
    // The record holds w, x, y, z.
    Quat q{r.pose[4], r.pose[5], r.pose[6], r.pose[3]};
    // The orientation takes the same half turn, appended on the right of the record's rotation, so
    // position and orientation agree on the frame.
    SetPoseOrientation(pose, Multiply(q, turn));
    pose.timestamp = uint64_t(r.time);
    return pose;
}

namespace {

// Pose and PoseSample name the same motion fields in different orders.
template <typename From, typename To>
void CopyMotion(const From& from, To& to) {
    // Each copy is sized by the destination array, so Pose and PoseSample must declare these
    // arrays with equal lengths for the copy to stay in bounds.
    to.timestamp = from.timestamp;
    std::memcpy(to.orientation, from.orientation, sizeof(to.orientation));
    std::memcpy(to.position, from.position, sizeof(to.position));
    std::memcpy(to.angularVelocity, from.angularVelocity, sizeof(to.angularVelocity));
    std::memcpy(to.angularAcceleration, from.angularAcceleration, sizeof(to.angularAcceleration));
    std::memcpy(to.velocity, from.velocity, sizeof(to.velocity));
    std::memcpy(to.acceleration, from.acceleration, sizeof(to.acceleration));
}

}  // namespace

PoseSample ToSample(const Pose& p) {
    PoseSample s;
    CopyMotion(p, s);
    return s;
}

void CopySampleToPose(const PoseSample& s, Pose& p) { CopyMotion(s, p); }

namespace {

Vec3 EulerDifferenceDeg(const Vec3& ea, const Vec3& eb) {
    // Folds one angle difference into degrees: 350° becomes min(350, 360 − 350) = 10, while 30°
    // stays min(30, 150) = 30.
    auto fold = [](float d) {
        d = std::fabs(d) * kRadToDeg;
        float c = d <= kDegHalfCircle ? kDegHalfCircle : kDegFullCircle;
        return std::min(d, std::fabs(c - d));
    };
    return {fold(ea.x - eb.x), fold(ea.y - eb.y), fold(ea.z - eb.z)};
}

}  // namespace

Vec3 EulerDifferenceDeg(const Quat& a, const Quat& b) { return EulerDifferenceDeg(EulerXYZ(a), EulerXYZ(b)); }

void LowPassFilter(const Pose& previous, const std::deque<PoseSample>& history, const LowPassSettings& settings,
                   Pose& pose) {
    // With no samples the pose is left exactly as the caller passed it, position included.
    if (history.empty()) return;
    const PoseSample& raw = history.back();
    float d2 = 0.0f;
    for (int i = 0; i < 3; ++i) {
        float d = std::fabs(previous.position[i] - raw.position[i]);
        d2 += d * d;
    }
    // The position jumps to the raw sample only when the squared distance exceeds the threshold,
    // otherwise it is held: with a threshold of 4 mm², a move of (1, 1, 1) gives 3 and is held, a
    // move of (3, 0, 0) gives 9 and is taken.
    for (int i = 0; i < 3; ++i) pose.position[i] = d2 > settings.posThreshold ? raw.position[i] : previous.position[i];

    // Returning here skips SetPoseOrientation, so the pose keeps whatever orientation it already
    // held while its position has already been updated.
    if (settings.rotFactor == 0.0f) return;  // orientation passes unfiltered
    float elapsed = float(raw.timestamp - previous.timestamp);  // unsigned on purpose: older data ends the easing
    // The easing fraction grows with elapsed time: 100 elapsed with rotFactor 2 gives 100 / 1000 ×
    // 2 = 0.2, and 600 elapsed gives 1.2, clamped to 1.
    float t = std::min(1.0f, elapsed / kMsPerSecond * settings.rotFactor);
    Quat q = PoseOrientation(previous);
    // A fraction of zero, when the newest sample carries the previous timestamp, keeps the
    // previous orientation unchanged.
    if (t > 0.0f) {
        float accumulated = 0.0f;
        Vec3 eq = EulerXYZ(q);  // recomputed only when q moves
        for (const PoseSample& s : history) {
            Vec3 e = EulerDifferenceDeg(EulerXYZ(OrientationOf(s)), eq);
            accumulated = (accumulated + e.x * e.x + e.y * e.y + e.z * e.z) * kAccumulatorDecay;
            // Only once the decayed sum passes the threshold does q move a fraction t towards this
            // sample; every later sample is then measured against the moved q.
            if (accumulated > settings.rotThreshold) {
                q = Slerp(q, OrientationOf(s), t);
                eq = EulerXYZ(q);
            }
        }
    }
    SetPoseOrientation(pose, q);
}

void ComputeRates(std::deque<PoseSample>& h, size_t from) {
    // Sample 0 has no predecessor, so the start is raised to at least 1; when no sample lies at or
    // beyond the start, nothing changes.
    from = std::max<size_t>(from, 1);
    if (h.size() <= from) return;
    Vec3 ej = EulerXYZ(OrientationOf(h[from - 1]));  // each sample's angles are computed once
    for (size_t i = from; i < h.size(); ++i) {
        PoseSample& s = h[i];
        const PoseSample& j = h[i - 1];
        // The unsigned difference is read as signed, so a sample older than its predecessor gives
        // a negative dt and falls into the branch that carries the predecessor's rates over.
        float dt = float(int64_t(s.timestamp - j.timestamp));
        Vec3 e = EulerXYZ(OrientationOf(s));
        if (dt > 0.0f) {
            const float de[3] = {e.x - ej.x, e.y - ej.y, e.z - ej.z};
            for (int a = 0; a < 3; ++a) {
                s.velocity[a] = (s.position[a] - j.position[a]) / dt;
                s.angularVelocity[a] = de[a] / dt;
            }
        } else {
            std::memcpy(s.velocity, j.velocity, sizeof(s.velocity));
            std::memcpy(s.angularVelocity, j.angularVelocity, sizeof(s.angularVelocity));
        }
        ej = e;
        // Index 1 has only one predecessor, so it gets velocities but keeps its accelerations as
        // they were.
        if (i < 2) continue;
        const PoseSample& k = h[i - 2];
        // h2 is half of this step's interval minus the previous step's interval: intervals 10 and
        // 4 give 3; when it is zero or negative the accelerations are carried over, so nothing is
        // divided by zero.
        float h2 = dt * 0.5f - float(int64_t(j.timestamp - k.timestamp)) * 0.5f;
        if (h2 > 0.0f) {
            for (int a = 0; a < 3; ++a) {
                s.acceleration[a] = (s.velocity[a] - j.velocity[a]) / h2;
                s.angularAcceleration[a] = (s.angularVelocity[a] - j.angularVelocity[a]) / h2;
            }
        } else {
            std::memcpy(s.acceleration, j.acceleration, sizeof(s.acceleration));
            std::memcpy(s.angularAcceleration, j.angularAcceleration, sizeof(s.angularAcceleration));
        }
    }
}

}  // namespace qarnix::phasespace
