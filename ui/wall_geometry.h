// The play-area wall: two triangles per edge of the bounds polygon, from the floor far below
// to far above, the texture repeating along the wall and up it.
#pragma once

#include <cstdint>
#include <vector>

namespace qarnix {

struct WallVertex {
    float position[4];  // x, y, z in millimetres, w = 1
    float uv[2];
};
static_assert(sizeof(WallVertex) == 24, "the layers' vertex layout");

inline constexpr float kWallBottomMm = -3000.0f;
inline constexpr float kWallTopMm = 3000.0f;
inline constexpr float kWallTextureLengthMm = 200.0f;  // one repeat along the wall
inline constexpr float kWallTextureRepeatsUp = 30.0f;
inline constexpr uint32_t kWallVerticesPerEdge = 6;

// points: count x/z pairs; the last point joins the first. Null or count 0: no wall.
std::vector<WallVertex> BuildWallVertices(const float* points, uint32_t count);

}  // namespace qarnix
