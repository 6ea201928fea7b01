// A picture of one view's eye texture: hidden area, visible area and the ray hits.
#pragma once

#include <cstdint>
#include <vector>

#include "rendering/area_mesh.h"

namespace qarnix::tools {

struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// Draws a tile of the picture at (left, top) of size pixels.
void DrawCoverageTile(Picture& picture, uint32_t left, uint32_t top, uint32_t size, const AreaTriangleList& visible,
                      const AreaTriangleList& hidden, const std::vector<AreaPoint>& hits);

}  // namespace qarnix::tools
