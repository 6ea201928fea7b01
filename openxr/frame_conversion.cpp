// Pose conversions and the little pose algebra the spaces need.
#include "openxr/frame_conversion.h"

#include <cmath>

namespace qarnix::openxr {

namespace {

// Library lengths are millimetres, so 250 mm becomes 0.25 m here, and PoseFromXr divides by this
// to go back.
constexpr float kMetresPerMm = 0.001f;

// Hamilton product with components stored as (x, y, z, w); in a*b the rotation b applies first,
// then a, which Compose relies on.
XrQuaternionf Multiply(const XrQuaternionf& a, const XrQuaternionf& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

XrQuaternionf Conjugate(const XrQuaternionf& q) { return {-q.x, -q.y, -q.z, q.w}; }

// Rotates v by q as q·v·q*; the result keeps v's length only when q is unit length.
XrVector3f Rotate(const XrQuaternionf& q, const XrVector3f& v) {
    const XrQuaternionf p{v.x, v.y, v.z, 0.0f};
    const XrQuaternionf r = Multiply(Multiply(q, p), Conjugate(q));
    return {r.x, r.y, r.z};
}

}  // namespace

// A zero quaternion has no direction, so it falls back to the identity rotation instead of
// dividing by zero.
XrQuaternionf Normalized(const XrQuaternionf& q) {
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (n <= 0.0f) return {0.0f, 0.0f, 0.0f, 1.0f};
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}

XrPosef PoseToXr(const float orientation[4], const float positionMm[3]) {
    XrPosef out;
    // Mirroring Z turns a rotation (x, y, z, w) into (−x, −y, z, w).
    out.orientation = Normalized({-orientation[0], -orientation[1], orientation[2], orientation[3]});
    // Z is negated with the mirror, so (10, 20, 30) mm becomes (0.01, 0.02, -0.03) m.
    out.position = {positionMm[0] * kMetresPerMm, positionMm[1] * kMetresPerMm, -positionMm[2] * kMetresPerMm};
    return out;
}

XrPosef PoseToXr(const Pose& pose) { return PoseToXr(pose.orientation, pose.position); }

// Undoes PoseToXr: the same sign flips cancel themselves, and dividing by 0.001 turns metres back
// into millimetres.
void PoseFromXr(const XrPosef& pose, float orientation[4], float positionMm[3]) {
    const XrQuaternionf q = Normalized(pose.orientation);
    orientation[0] = -q.x;
    orientation[1] = -q.y;
    orientation[2] = q.z;
    orientation[3] = q.w;
    positionMm[0] = pose.position.x / kMetresPerMm;
    positionMm[1] = pose.position.y / kMetresPerMm;
    positionMm[2] = -pose.position.z / kMetresPerMm;
}

XrPosef Compose(const XrPosef& a, const XrPosef& b) {
    XrPosef out;
    out.orientation = Normalized(Multiply(a.orientation, b.orientation));
    const XrVector3f p = Rotate(a.orientation, b.position);
    out.position = {a.position.x + p.x, a.position.y + p.y, a.position.z + p.z};
    return out;
}

// For a pose (R, t) the inverse is (R*, -R*·t), so Compose(pose, Inverse(pose)) gives the identity
// pose.
XrPosef Inverse(const XrPosef& pose) {
    XrPosef out;
    out.orientation = Conjugate(Normalized(pose.orientation));
    const XrVector3f p = Rotate(out.orientation, pose.position);
    out.position = {-p.x, -p.y, -p.z};
    return out;
}

XrPosef IdentityPose() { return {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}}; }

XrPosef YawOnly(const XrPosef& pose) {
    XrPosef out = pose;
    // Zeroing x and z leaves a rotation about Y alone, and renormalizing restores unit length;
    // when y and w are both 0, Normalized falls back to the identity.
    out.orientation = Normalized({0.0f, pose.orientation.y, 0.0f, pose.orientation.w});
    return out;
}

}  // namespace qarnix::openxr
