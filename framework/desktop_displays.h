// The desktop displays of the window system, in the order it lists them: the X server's
// RandR monitors (a large screen may be split into several), else SDL2's video displays.
#pragma once

#include <cstdint>
#include <vector>

namespace qarnix::framework {

struct DesktopDisplay {
    int32_t x = 0;  // top-left corner on the desktop
    int32_t y = 0;
    uint32_t width = 0;  // the desktop mode
    uint32_t height = 0;
    bool primary = false;
};

// Empty when there is no display server ($DISPLAY).
std::vector<DesktopDisplay> ListDesktopDisplays();

}  // namespace qarnix::framework
