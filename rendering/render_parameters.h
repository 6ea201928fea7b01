// The process-wide projection layout: planes per eye and each plane's field of view and yaw.
#pragma once

#include <cstdint>

#include "math/scalar.h"
#include "qarnix/rendering_types.h"

namespace qarnix {

inline constexpr RenderParameters kDualProjectionDefaults{
    1, 2, kPi / 2, 2 * kPi / 3, 0.05235988f /* 3° */, kPi / 2, 1.2304572f /* 70.5° */, 2 * kPi / 3};

inline constexpr RenderParameters kSingleProjectionDefaults{
    0, 1, 2.3561945f /* 135° */, 2 * kPi / 3, 0.44505900f /* 25.5° */, 0, 0, 0};

// The one process-wide instance the compositors, the distortion mesh and the rendering service
// share; the dual-projection defaults until a compositor writes its own.
RenderParameters& SharedRenderParameters();

// View v: eye v mod 2 (0 left, 1 right), plane v div 2 (0 front, 1 side).
inline constexpr uint32_t kMaxViews = 4;
inline constexpr uint32_t ViewEye(uint32_t view) { return view % 2; }
inline constexpr uint32_t ViewPlane(uint32_t view) { return view / 2; }

}  // namespace qarnix
