// Quaternions x, y, z, w (the order of a pose's orientation), Hamilton products;
// float for the runtime, double for the simulators.
#pragma once

#include <algorithm>
#include <cmath>

#include "math/vec3.h"

namespace qarnix {

template <typename T>
struct BasicQuat {
    T x = T(0), y = T(0), z = T(0), w = T(1);
};

using Quat = BasicQuat<float>;
using Quatd = BasicQuat<double>;

// a ⊗ b.
template <typename T>
constexpr BasicQuat<T> Multiply(const BasicQuat<T>& a, const BasicQuat<T>& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

template <typename T>
constexpr BasicQuat<T> Conjugate(const BasicQuat<T>& q) { return {-q.x, -q.y, -q.z, q.w}; }

template <typename T>
constexpr T Dot(const BasicQuat<T>& a, const BasicQuat<T>& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// A quaternion without a usable length (zero, NaN) gives ifUnusable: the identity unless
// the caller keeps something else, such as the quaternion itself.
template <typename T>
BasicQuat<T> Normalize(const BasicQuat<T>& q, const BasicQuat<T>& ifUnusable = {}) {
    const T n = std::sqrt(Dot(q, q));
    if (!(n > T(0))) return ifUnusable;
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}

// conjugate(q) / |q|², the zero quaternion when |q|² is not positive.
template <typename T>
BasicQuat<T> Inverse(const BasicQuat<T>& q) {
    const T n = Dot(q, q);
    if (!(n > T(0))) return {T(0), T(0), T(0), T(0)};
    return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

// v' = v + 2w(u × v) + 2u × (u × v), u the vector part of a unit q.
template <typename T>
BasicVec3<T> Rotate(const BasicQuat<T>& q, BasicVec3<T> v) {
    const BasicVec3<T> u{q.x, q.y, q.z};
    const BasicVec3<T> t = Cross(u, v) * T(2);
    return v + t * q.w + Cross(u, t);
}

// Rotation by angle (radians) about a unit axis; the angle's type sets the precision.
template <typename T>
BasicQuat<T> AxisAngle(BasicVec3<T> axis, T angle) {
    const T s = std::sin(angle * T(0.5));
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * T(0.5))};
}

// The rotation about the vertical axis alone; a rotation without one stays unnormalised.
template <typename T>
BasicQuat<T> YawOnly(const BasicQuat<T>& q) {
    const BasicQuat<T> yaw{T(0), q.y, T(0), q.w};
    return Normalize(yaw, yaw);
}

// Nearly parallel quaternions: sin θ would vanish, interpolate linearly.
template <typename T>
inline constexpr T kSlerpLinearThreshold = T(0.9999999);

// Spherical interpolation from a to b the shorter way, linear when the two nearly agree;
// not renormalised.
template <typename T>
BasicQuat<T> Slerp(const BasicQuat<T>& a, const BasicQuat<T>& b, ScalarOf<T> t) {
    const T d = Dot(a, b);
    T wa, wb;
    if (std::fabs(d) >= kSlerpLinearThreshold<T>) {
        wa = T(1) - t;
        wb = t;
    } else {
        const T theta = std::acos(std::fabs(d));
        const T s = std::sin(theta);
        wa = std::sin((T(1) - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    if (d < T(0)) wb = -wb;
    return {wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w};
}

// Angle in radians between two orientations (0 … π), the sign of the quaternions ignored.
template <typename T>
T AngleBetween(const BasicQuat<T>& a, const BasicQuat<T>& b) {
    // a* ⊗ b in double precision; atan2 stays accurate for small angles where acos of
    // the dot product would not.
    const BasicQuat<double> r = Multiply(BasicQuat<double>{-double(a.x), -double(a.y), -double(a.z), double(a.w)},
                                         BasicQuat<double>{double(b.x), double(b.y), double(b.z), double(b.w)});
    return T(2.0 * std::atan2(std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z), std::fabs(r.w)));
}

// Angles about X, Y and Z (radians) of a rotation, the pitch clamped at ±π/2.
template <typename T>
BasicVec3<T> EulerXYZ(const BasicQuat<T>& q) {
    const T sinp = T(2) * (q.w * q.y - q.z * q.x);
    return {std::atan2(T(2) * (q.w * q.x + q.y * q.z), T(1) - T(2) * (q.x * q.x + q.y * q.y)),
            std::asin(std::clamp(sinp, T(-1), T(1))),
            std::atan2(T(2) * (q.w * q.z + q.x * q.y), T(1) - T(2) * (q.y * q.y + q.z * q.z))};
}

}  // namespace qarnix
