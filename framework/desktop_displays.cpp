// Desktop displays: the X server's RandR monitors (what the desktop treats as one display
// each), else SDL2's list of video displays.
#include "framework/desktop_displays.h"

#include <SDL2/SDL.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace qarnix::framework {
namespace {

// True only when RandR 1.5 or later listed at least one monitor. Entries pushed on a false return
// are discarded by the caller.
bool ListRandrMonitors(std::vector<DesktopDisplay>* displays) {
    ::Display* x = XOpenDisplay(nullptr);
    // No display server: false, and the caller tries SDL.
    if (!x) return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    bool listed = false;
    // Monitors arrived with RandR 1.5.
    if (XRRQueryExtension(x, &eventBase, &errorBase) && XRRQueryVersion(x, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 5))) {
        int count = 0;
        // The True argument asks for active monitors only.
        XRRMonitorInfo* monitors = XRRGetMonitors(x, DefaultRootWindow(x), True, &count);
        for (int i = 0; monitors && i < count; ++i) {
            DesktopDisplay display;
            display.x = monitors[i].x;
            display.y = monitors[i].y;
            display.width = static_cast<uint32_t>(monitors[i].width);
            display.height = static_cast<uint32_t>(monitors[i].height);
            display.primary = monitors[i].primary != 0;
            displays->push_back(display);
        }
        // Zero monitors counts as not listed, which triggers the SDL fallback.
        listed = monitors && count > 0;
        if (monitors) XRRFreeMonitors(monitors);
    }
    XCloseDisplay(x);
    return listed;
}

void ListSdlDisplays(std::vector<DesktopDisplay>* displays) {
    // Default priority, so an SDL_VIDEODRIVER environment variable or a stronger hint still
    // chooses the driver.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_DEFAULT);
    // If video cannot start, the list stays empty.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    const int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        SDL_Rect bounds;
        SDL_DisplayMode mode;
        // Displays whose bounds or desktop mode cannot be read are left out.
        if (SDL_GetDisplayBounds(i, &bounds) != 0 || SDL_GetDesktopDisplayMode(i, &mode) != 0) continue;
        DesktopDisplay display;
        display.x = bounds.x;
        display.y = bounds.y;
        display.width = static_cast<uint32_t>(mode.w);
        display.height = static_cast<uint32_t>(mode.h);
        // Nothing here asks SDL for a primary flag; the display at the desktop origin is taken as
        // primary.
        display.primary = bounds.x == 0 && bounds.y == 0;
        displays->push_back(display);
    }
    // Balances the SDL_InitSubSystem above.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace

std::vector<DesktopDisplay> ListDesktopDisplays() {
    std::vector<DesktopDisplay> displays;
    if (!ListRandrMonitors(&displays)) {
        // Drops any partial RandR entries before the SDL list is built.
        displays.clear();
        ListSdlDisplays(&displays);
    }
    return displays;
}

}  // namespace qarnix::framework
