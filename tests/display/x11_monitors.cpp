// RandR monitors and window positions on the test X server.
#include "tests/display/x11_monitors.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <string>

namespace qarnix::display_test {

bool AddMonitors(const MonitorRect* rects, int count) {
    ::Display* x = XOpenDisplay(nullptr);
    if (!x) return false;
    const ::Window root = DefaultRootWindow(x);
    // The server sets up its RandR state on the first query of the screen's resources.
    if (XRRScreenResources* resources = XRRGetScreenResources(x, root)) XRRFreeScreenResources(resources);
    for (int i = 0; i < count; ++i) {
        XRRMonitorInfo* monitor = XRRAllocateMonitor(x, 1);
        monitor->noutput = 0;  // virtual: no output of its own
        const std::string name = "HMD-" + std::to_string(i);
        monitor->name = XInternAtom(x, name.c_str(), False);
        monitor->x = rects[i].x;
        monitor->y = rects[i].y;
        monitor->width = rects[i].width;
        monitor->height = rects[i].height;
        monitor->mwidth = rects[i].width;
        monitor->mheight = rects[i].height;
        XRRSetMonitor(x, root, monitor);
        XRRFreeMonitors(monitor);
    }
    XSync(x, False);
    XCloseDisplay(x);
    return true;
}

bool WindowPosition(uint64_t window, int* xOut, int* yOut) {
    ::Display* x = XOpenDisplay(nullptr);
    if (!x) return false;
    ::Window child = 0;
    const bool ok = XTranslateCoordinates(x, static_cast<::Window>(window), DefaultRootWindow(x), 0, 0, xOut, yOut,
                                          &child) != 0;
    XCloseDisplay(x);
    return ok;
}

}  // namespace qarnix::display_test
