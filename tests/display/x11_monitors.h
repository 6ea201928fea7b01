// Splitting the test X server's screen into monitors, and where a window sits on it (kept
// apart: X11's macros clash with the test headers).
#pragma once

#include <cstdint>

namespace qarnix::display_test {

struct MonitorRect {
    int x, y, width, height;
};

// Adds one RandR monitor per rectangle to the server of DISPLAY; false on failure.
bool AddMonitors(const MonitorRect* rects, int count);
// The window's top-left corner in root coordinates; false when it cannot be read.
bool WindowPosition(uint64_t window, int* x, int* y);

}  // namespace qarnix::display_test
