/* Test-only stand-in for the XFree86-VidMode calls of programs that use them unchecked
 * (hello_xr), preloaded when such a program runs on an X server without the extension
 * (Xvfb): one mode line, the size of the screen, at 60 Hz. Mode switches succeed and change
 * nothing. */
#include <stdlib.h>

#include <X11/Xlib.h>
#include <X11/extensions/xf86vmode.h>

#define STAND_IN_VISIBLE __attribute__((visibility("default")))

enum { kRefreshHz = 60 };

STAND_IN_VISIBLE Bool XF86VidModeQueryVersion(Display* display, int* major, int* minor) {
    (void)display;
    *major = 2;
    *minor = 2;
    return True;
}

STAND_IN_VISIBLE Bool XF86VidModeQueryExtension(Display* display, int* eventBase, int* errorBase) {
    (void)display;
    *eventBase = 0;
    *errorBase = 0;
    return True;
}

/* The list and its mode in one block, so that the caller's XFree of the list frees both. */
STAND_IN_VISIBLE Bool XF86VidModeGetAllModeLines(Display* display, int screen, int* count,
                                                 XF86VidModeModeInfo*** modes) {
    struct Block {
        XF86VidModeModeInfo* list[1];
        XF86VidModeModeInfo mode;
    };
    struct Block* block = calloc(1, sizeof *block);
    if (block == NULL) return False;
    block->mode.hdisplay = (unsigned short)DisplayWidth(display, screen);
    block->mode.vdisplay = (unsigned short)DisplayHeight(display, screen);
    block->mode.htotal = block->mode.hdisplay;
    block->mode.vtotal = block->mode.vdisplay;
    /* dot clock in kHz: htotal × vtotal × refresh / 1000 */
    block->mode.dotclock = (unsigned int)((unsigned long)block->mode.htotal * block->mode.vtotal * kRefreshHz / 1000);
    block->list[0] = &block->mode;
    *count = 1;
    *modes = block->list;
    return True;
}

STAND_IN_VISIBLE Bool XF86VidModeSwitchToMode(Display* display, int screen, XF86VidModeModeInfo* mode) {
    (void)display;
    (void)screen;
    (void)mode;
    return True;
}

STAND_IN_VISIBLE Bool XF86VidModeSetViewPort(Display* display, int screen, int x, int y) {
    (void)display;
    (void)screen;
    (void)x;
    (void)y;
    return True;
}
