// Reads a window's pixel through the X server (kept apart: X11's macros clash with the test headers).
#pragma once

#include <cstdint>

namespace qarnix::framework::testing {

// 0xRRGGBB of the pixel, or all ones when the window cannot be read.
uint32_t ReadX11WindowPixel(uint64_t window, uint32_t width, uint32_t height, int x, int y);

}  // namespace qarnix::framework::testing

namespace qarnix::framework::testing {

// Whether a client can connect to the server named by DISPLAY, trying a bounded number of times.
bool X11ServerAccepts(int attempts);

}  // namespace qarnix::framework::testing
