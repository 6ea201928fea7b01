// The EGL display and OpenGL 4.5 core context a renderer draws with.
#pragma once

#include <epoxy/egl.h>

#include <memory>

namespace qarnix::framework {

// What was current on a thread before the renderer took it, to be given back after.
struct EglBinding {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface draw = EGL_NO_SURFACE;
    EGLSurface read = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
};

class EglContext {
public:
    // x11: a display on the X server of $DISPLAY whose windows the context can present to;
    // otherwise the surfaceless platform (no display server needed).
    static std::unique_ptr<EglContext> Create(bool x11);
    ~EglContext();
    EglContext(const EglContext&) = delete;
    EglContext& operator=(const EglContext&) = delete;

    using Binding = EglBinding;
    static Binding CurrentBinding();

    // Binds the context to the calling thread (no surface), or to a window surface.
    bool MakeCurrent(EGLSurface surface = EGL_NO_SURFACE);
    // Unbinds the context from the calling thread, flushing its commands, and makes current
    // again what was current before (such as an application's own context).
    void Release(const Binding& previous = {});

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
