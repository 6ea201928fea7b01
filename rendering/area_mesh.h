// Triangle lists in an eye texture's normalised device coordinates (visible and hidden areas).
#pragma once

#include <cstdint>
#include <vector>

namespace qarnix {

struct AreaPoint {
    float a;  // horizontal, −1 … 1
    float b;  // vertical, −1 … 1
};

struct AreaTriangle {
    AreaPoint points[3];
};
static_assert(sizeof(AreaTriangle) == 24, "three points of two floats");

struct AreaMesh {
    std::vector<AreaTriangle> triangles;
    uint32_t TriangleCount() const { return static_cast<uint32_t>(triangles.size()); }
};

}  // namespace qarnix
