// XGetImage of a window on the server named by DISPLAY.
#include "tests/framework/x11_pixel.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

namespace qarnix::framework::testing {

// Opens and closes its own connection on each call, and returns all ones if either the connection
// or the image fails.
uint32_t ReadX11WindowPixel(uint64_t window, uint32_t width, uint32_t height, int x, int y) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 0xFFFFFFFFu;
    XImage* image = XGetImage(display, static_cast<::Window>(window), 0, 0, width, height, AllPlanes, ZPixmap);
    // The mask keeps the low 24 bits, 0xRRGGBB on the test's 24-bit screen.
    const uint32_t pixel = image ? static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF) : 0xFFFFFFFFu;
    if (image) XDestroyImage(image);
    XCloseDisplay(display);
    return pixel;
}

}  // namespace qarnix::framework::testing

namespace qarnix::framework::testing {

// Tries up to attempts × 50 ms, closing each successful test connection at once.
bool X11ServerAccepts(int attempts) {
    constexpr useconds_t kRetryUs = 50'000;
    for (int i = 0; i < attempts; ++i) {
        if (Display* display = XOpenDisplay(nullptr)) {
            XCloseDisplay(display);
            return true;
        }
        usleep(kRetryUs);
    }
    return false;
}

}  // namespace qarnix::framework::testing
