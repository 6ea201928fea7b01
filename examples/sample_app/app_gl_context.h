// The application's own OpenGL 4.5 context (EGL, no window), current on the thread that made it.
// The runtime copies submitted textures from whatever context is current at Submit.
#pragma once

#include <epoxy/egl.h>

namespace sample {

class AppGlContext {
public:
    AppGlContext();
    ~AppGlContext();
    AppGlContext(const AppGlContext&) = delete;
    AppGlContext& operator=(const AppGlContext&) = delete;

    bool Current() const { return current_; }

private:
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    bool current_ = false;
};

}  // namespace sample
