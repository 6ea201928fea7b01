// The EGL display and OpenGL 4.5 core context a renderer draws with.
#pragma once

#include <epoxy/egl.h>

#include <memory>

namespace qarnix::framework {

class EglContext {
public:
    // x11: a display on the X server of $DISPLAY whose windows the context can present to;
    // otherwise the surfaceless platform (no display server needed).
    static std::unique_ptr<EglContext> Create(bool x11);
    ~EglContext();
    EglContext(const EglContext&) = delete;
    EglContext& operator=(const EglContext&) = delete;

    // Binds the context to the calling thread (no surface), or to a window surface.
    bool MakeCurrent(EGLSurface surface = EGL_NO_SURFACE);
    // Unbinds whatever context the calling thread has, flushing its commands.
    void Release();

    EGLDisplay Display() const { return display_; }
    EGLContext Context() const { return context_; }
    EGLConfig WindowConfig() const { return windowConfig_; }

private:
    EglContext() = default;
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    EGLConfig windowConfig_ = nullptr;
};

}  // namespace qarnix::framework
