// The application's OpenGL context as its session named it: GLX through Xlib
// (XR_KHR_opengl_enable) or EGL (XR_MNDX_egl_enable). The runtime makes no context current
// of its own in the application's thread; it checks that the session's context is current
// where it must touch the application's objects (swapchain images).
#pragma once
#include "openxr/xr_platform.h"

namespace qarnix::openxr {

enum class GraphicsApi { Xlib, Egl };

struct GraphicsBinding {
    GraphicsApi api = GraphicsApi::Xlib;
    Display* xDisplay = nullptr;
    GLXContext glxContext = nullptr;
    GLXDrawable glxDrawable = 0;
    EGLDisplay eglDisplay = EGL_NO_DISPLAY;
    EGLContext eglContext = EGL_NO_CONTEXT;
};

// The binding found in a session create info's chain; XR_ERROR_GRAPHICS_DEVICE_INVALID when
// the chain holds no binding (or one whose extension is not enabled) or an empty one.
XrResult FindGraphicsBinding(const void* next, bool openGlEnabled, bool eglEnabled, GraphicsBinding* out);

// Whether the binding's context is the calling thread's current context.
bool IsContextCurrent(const GraphicsBinding& binding);

// For the scope, unbinds the application's GLX context from the calling thread: the runtime's
// EGL context cannot be made current beside it. An EGL context needs nothing: the renderer's
// lock gives it back itself.
class ApplicationContextAside {
public:
    explicit ApplicationContextAside(const GraphicsBinding& binding);
    ~ApplicationContextAside();
    ApplicationContextAside(const ApplicationContextAside&) = delete;
    ApplicationContextAside& operator=(const ApplicationContextAside&) = delete;

private:
    const GraphicsBinding& binding_;
    bool glx_ = false;
};

}  // namespace qarnix::openxr
