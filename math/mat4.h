// 4×4 matrices stored row by row, as the public interfaces write them; points are
// columns (p' = M p), so a rigid transform keeps its translation in the last column.
#pragma once

#include <cmath>
#include <cstdint>

#include "math/quat.h"
#include "math/vec3.h"

namespace qarnix {

template <typename T>
struct BasicMat4 {
    T m[4][4] = {};
};

using Mat4 = BasicMat4<float>;
using Mat4d = BasicMat4<double>;

template <typename T>
constexpr BasicMat4<T> Identity4() {
    BasicMat4<T> r;
    for (int i = 0; i < 4; ++i) r.m[i][i] = T(1);
    return r;
}

// a · b: b applies first.
template <typename T>
constexpr BasicMat4<T> Multiply(const BasicMat4<T>& a, const BasicMat4<T>& b) {
    BasicMat4<T> r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            T sum = T(0);
            for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
            r.m[i][j] = sum;
        }
    }
    return r;
}

template <typename T>
constexpr BasicVec3<T> TransformPoint(const BasicMat4<T>& a, BasicVec3<T> p) {
    return {a.m[0][0] * p.x + a.m[0][1] * p.y + a.m[0][2] * p.z + a.m[0][3],
            a.m[1][0] * p.x + a.m[1][1] * p.y + a.m[1][2] * p.z + a.m[1][3],
            a.m[2][0] * p.x + a.m[2][1] * p.y + a.m[2][2] * p.z + a.m[2][3]};
}

// The rotation of a unit quaternion, with no translation.
template <typename T>
constexpr BasicMat4<T> RotationMatrix(const BasicQuat<T>& q) {
    const T xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const T xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const T wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    BasicMat4<T> r;
    r.m[0][0] = T(1) - T(2) * (yy + zz);
    r.m[0][1] = T(2) * (xy - wz);
    r.m[0][2] = T(2) * (xz + wy);
    r.m[1][0] = T(2) * (xy + wz);
    r.m[1][1] = T(1) - T(2) * (xx + zz);
    r.m[1][2] = T(2) * (yz - wx);
    r.m[2][0] = T(2) * (xz - wy);
    r.m[2][1] = T(2) * (yz + wx);
    r.m[2][2] = T(1) - T(2) * (xx + yy);
    r.m[3][3] = T(1);
    return r;
}

// Rotation first, then translation.
template <typename T>
constexpr BasicMat4<T> RigidTransform(const BasicQuat<T>& rotation, BasicVec3<T> translation) {
    BasicMat4<T> r = RotationMatrix(rotation);
    r.m[0][3] = translation.x;
    r.m[1][3] = translation.y;
    r.m[2][3] = translation.z;
    return r;
}

// The inverse of a rotation followed by a translation: the rotation transposed, and the
// translation turned back and negated.
template <typename T>
constexpr BasicMat4<T> RigidInverse(const BasicMat4<T>& a) {
    BasicMat4<T> r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[j][i];
    }
    for (int i = 0; i < 3; ++i) {
        r.m[i][3] = -(r.m[i][0] * a.m[0][3] + r.m[i][1] * a.m[1][3] + r.m[i][2] * a.m[2][3]);
    }
    r.m[3][3] = T(1);
    return r;
}

// Depth conventions of a projection: 0 left-handed with depth 0 … 1, 1 right-handed 0 … 1,
// 2 left-handed −1 … 1, 3 right-handed −1 … 1.
inline constexpr uint32_t kProjectionConventions = 4;

// The perspective projection [m00 0 0 0; 0 m11 0 0; 0 0 A B; 0 0 C 0] for a vertical field
// of view (radians), width over height, near and far planes. An unknown convention keeps the
// diagonal part and leaves A, B and C zero.
template <typename T>
BasicMat4<T> PerspectiveProjection(ScalarOf<T> verticalFov, ScalarOf<T> aspect, ScalarOf<T> n, ScalarOf<T> f,
                                   uint32_t convention) {
    BasicMat4<T> r;
    r.m[1][1] = T(1) / std::tan(verticalFov / T(2));
    r.m[0][0] = r.m[1][1] / aspect;
    T a = T(0), b = T(0), c = T(0);
    switch (convention) {
        case 0: a = f / (f - n); b = -n * f / (f - n); c = T(1); break;
        case 1: a = f / (n - f); b = -n * f / (f - n); c = T(-1); break;
        case 2: a = (f + n) / (f - n); b = T(-2) * n * f / (f - n); c = T(1); break;
        case 3: a = -(f + n) / (f - n); b = T(-2) * n * f / (f - n); c = T(-1); break;
        default: break;
    }
    r.m[2][2] = a;
    r.m[2][3] = b;
    r.m[3][2] = c;
    return r;
}

}  // namespace qarnix
