// Wall vertices from the bounds polygon.
#include "ui/wall_geometry.h"

#include <cmath>

namespace qarnix {

std::vector<WallVertex> BuildWallVertices(const float* points, uint32_t count) {
    std::vector<WallVertex> vertices;
    if (points == nullptr || count == 0) return vertices;
    vertices.reserve(size_t(count) * kWallVerticesPerEdge);
    float u0 = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        // The modulo wraps the last point back to the first, so a polygon of count points gives
        // count edges; a single point gives one zero-length edge.
        const uint32_t j = (i + 1) % count;
        const float x0 = points[2 * i], z0 = points[2 * i + 1];
        const float x1 = points[2 * j], z1 = points[2 * j + 1];
        // U counts texture repeats along the perimeter so far; for example, a 400 mm edge starting
        // at u0 = 1 ends at u1 = 3.
        const float u1 = u0 + std::hypot(x1 - x0, z1 - z0) / kWallTextureLengthMm;
        // The first triangle is near-bottom, near-top, far-top; the second is far-top, far-bottom,
        // near-bottom.
        const WallVertex edge[kWallVerticesPerEdge] = {
            {{x0, kWallBottomMm, z0, 1.0f}, {u0, 0.0f}},
            {{x0, kWallTopMm, z0, 1.0f}, {u0, kWallTextureRepeatsUp}},
            {{x1, kWallTopMm, z1, 1.0f}, {u1, kWallTextureRepeatsUp}},
            {{x1, kWallTopMm, z1, 1.0f}, {u1, kWallTextureRepeatsUp}},
            {{x1, kWallBottomMm, z1, 1.0f}, {u1, 0.0f}},
            {{x0, kWallBottomMm, z0, 1.0f}, {u0, 0.0f}},
        };
        vertices.insert(vertices.end(), edge, edge + kWallVerticesPerEdge);
        // Carrying u1 forward keeps the texture continuous across each corner.
        u0 = u1;
    }
    return vertices;
}

}  // namespace qarnix
