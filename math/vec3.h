// Three-component vectors; float for the runtime, double for the simulators.
#pragma once

#include <cmath>
#include <type_traits>

namespace qarnix {

template <typename T>
struct BasicVec3 {
    T x = T(0), y = T(0), z = T(0);
};

using Vec3 = BasicVec3<float>;
using Vec3d = BasicVec3<double>;

// The scalar of an operation follows its vectors; a literal of the other precision converts.
template <typename T>
using ScalarOf = std::type_identity_t<T>;

template <typename T>
constexpr BasicVec3<T> operator+(BasicVec3<T> a, BasicVec3<T> b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
template <typename T>
constexpr BasicVec3<T> operator-(BasicVec3<T> a, BasicVec3<T> b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
template <typename T>
constexpr BasicVec3<T> operator*(BasicVec3<T> a, ScalarOf<T> s) { return {a.x * s, a.y * s, a.z * s}; }

template <typename T>
constexpr bool IsZero(BasicVec3<T> v) { return v.x == T(0) && v.y == T(0) && v.z == T(0); }

template <typename T>
constexpr T Dot(BasicVec3<T> a, BasicVec3<T> b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

template <typename T>
constexpr BasicVec3<T> Cross(BasicVec3<T> a, BasicVec3<T> b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

template <typename T>
T Length(BasicVec3<T> v) { return std::sqrt(Dot(v, v)); }

// The zero vector stays zero.
template <typename T>
BasicVec3<T> Normalize(BasicVec3<T> v) {
    const T n = Length(v);
    return n > T(0) ? v * (T(1) / n) : BasicVec3<T>{};
}

// The three values of a plain array, such as a pose's position.
template <typename T>
constexpr BasicVec3<T> LoadVec3(const T* p) { return {p[0], p[1], p[2]}; }

template <typename T>
constexpr void StoreVec3(BasicVec3<T> v, T* p) {
    p[0] = v.x;
    p[1] = v.y;
    p[2] = v.z;
}

}  // namespace qarnix
