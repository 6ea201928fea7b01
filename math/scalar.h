// Angle constants in the precision of the code that uses them.
#pragma once

namespace qarnix {

template <typename T>
inline constexpr T kPiOf = T(3.14159265358979323846L);

// π/180 rounded in T itself, as the filters and simulators have always computed it.
template <typename T>
inline constexpr T kDegToRadOf = kPiOf<T> / T(180);

inline constexpr float kPi = kPiOf<float>;
inline constexpr float kDegToRad = kDegToRadOf<float>;

}  // namespace qarnix
