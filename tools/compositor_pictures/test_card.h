// The eye images the pictures are made of: a test card per view, a grid of coloured cells
// with white lines, so that the lens correction and the colour fringes show.
#pragma once

#include <cstdint>
#include <vector>

namespace qarnix::tools {

// RGBA8, first stored row at the bottom of the picture (as OpenGL clients submit).
std::vector<uint8_t> TestCard(uint32_t width, uint32_t height, uint32_t view);

}  // namespace qarnix::tools
