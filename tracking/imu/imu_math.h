// Small vector and quaternion math for the inertial pipeline (x, y, z, w layout, Hamilton products).
#pragma once

#include <cmath>

namespace qarnix::imu {

struct Vec3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct Quat {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
};

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDegToRad = kPi / 180.0f;

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline bool IsZero(Vec3 v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }
inline Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// A ⊗ B.
inline Quat Multiply(const Quat& a, const Quat& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

inline float Dot(const Quat& a, const Quat& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

inline Quat Normalize(const Quat& q) {
    float n = std::sqrt(Dot(q, q));
    if (!(n > 0.0f)) return Quat{};
    float r = 1.0f / n;
    return {q.x * r, q.y * r, q.z * r, q.w * r};
}

inline Vec3 Normalize(Vec3 v) {
    float n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return n > 0.0f ? v * (1.0f / n) : Vec3{};
}

// Rotation by angleRad about a unit axis.
inline Quat AxisAngle(Vec3 axis, float angleRad) {
    float s = std::sin(angleRad * 0.5f);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(angleRad * 0.5f)};
}

// v' = v + 2w(u × v) + 2u × (u × v), u the vector part of a unit q.
inline Vec3 Rotate(const Quat& q, Vec3 v) {
    Vec3 u{q.x, q.y, q.z};
    Vec3 t = Cross(u, v) * 2.0f;
    return v + t * q.w + Cross(u, t);
}

// conjugate(q) / |q|², the zero quaternion when |q|² is not positive.
inline Quat Inverse(const Quat& q) {
    float n = Dot(q, q);
    if (!(n > 0.0f)) return {0.0f, 0.0f, 0.0f, 0.0f};
    return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

// Spherical interpolation from a to b; not renormalized.
Quat Slerp(const Quat& a, const Quat& b, float t);

// Angle in radians between two orientations (0..π), sign of the quaternions ignored.
float AngleBetween(const Quat& a, const Quat& b);

}  // namespace qarnix::imu
