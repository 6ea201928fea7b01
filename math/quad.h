// The corners of a rectangle in space, from one corner and its two edges.
#pragma once

#include <array>

#include "math/vec3.h"

namespace qarnix {

// origin, then along the horizontal edge, across, and along the vertical edge back
// (counter-clockwise when horizontal × vertical faces the viewer).
template <typename T>
constexpr std::array<BasicVec3<T>, 4> QuadCorners(BasicVec3<T> origin, BasicVec3<T> horizontal, ScalarOf<T> width,
                                                  BasicVec3<T> vertical, ScalarOf<T> height) {
    const BasicVec3<T> across = horizontal * width, up = vertical * height;
    return {origin, origin + across, origin + across + up, origin + up};
}

}  // namespace qarnix
