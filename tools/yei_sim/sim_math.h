// Double-precision vectors and quaternions (x, y, z, w; Hamilton products) for the simulator.
#pragma once

#include <cmath>

namespace qarnix::yeisim {

struct V3 {
    double x = 0.0, y = 0.0, z = 0.0;
};

struct Q {
    // The default of w = 1 with a zero vector part is the identity rotation.
    double x = 0.0, y = 0.0, z = 0.0, w = 1.0;
};

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kDegToRad = kPi / 180.0;

inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// Hamilton product: Mul(a, b) as a rotation applies b first and then a.
inline Q Mul(const Q& a, const Q& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
inline Q Conj(const Q& q) { return {-q.x, -q.y, -q.z, q.w}; }
inline double Dot(const Q& a, const Q& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
// A zero quaternion gives the identity instead of dividing by zero.
inline Q Normalized(const Q& q) {
    double n = std::sqrt(Dot(q, q));
    return n > 0.0 ? Q{q.x / n, q.y / n, q.z / n, q.w / n} : Q{};
}
// The result is a unit quaternion only when axis has unit length.
inline Q AxisAngle(V3 axis, double angle) {
    double s = std::sin(angle / 2.0);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2.0)};
}
// Rotates v by the unit quaternion q.
inline V3 Rotate(const Q& q, V3 v) {
    // This uses v + 2w(u×v) + u×(2 u×v), which equals q v q* for unit q. For example, 90° about y
    // (w = u.y = 0.7071) sends (1,0,0) to (0,0,-1).
    V3 u{q.x, q.y, q.z};
    V3 t = Cross(u, v) * 2.0;
    return v + t * q.w + Cross(u, t);
}

}  // namespace qarnix::yeisim
