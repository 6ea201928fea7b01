// Triangle lists in an eye texture's normalised device coordinates (visible and hidden areas),
// owned by the distortion mesh; applications see them as AreaMesh.
#pragma once

#include <cstdint>
#include <vector>

#include "qarnix/rendering_types.h"

namespace qarnix {

struct AreaTriangleList {
    std::vector<AreaTriangle> triangles;
    uint32_t TriangleCount() const { return static_cast<uint32_t>(triangles.size()); }
    AreaMesh View() const { return AreaMesh{triangles.data(), TriangleCount()}; }
};

}  // namespace qarnix
