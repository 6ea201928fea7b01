// EGL set-up: surfaceless Mesa display for headless runs, X11 display for windows.
#include "framework/egl_context.h"

#include <cstring>
#include <map>
#include <mutex>

#include "framework/report.h"

namespace qarnix::framework {
namespace {

// Every context asks for an OpenGL 4.5 core profile.
constexpr EGLint kGlMajor = 4;
constexpr EGLint kGlMinor = 5;

// eglTerminate ends every context of a display, so the last user terminates it.
std::mutex g_displayMutex;
// Counts the live EglContexts per display handle; the destructor terminates a display when its
// count reaches zero.
std::map<EGLDisplay, int> g_displayUsers;

// Client extensions are queried without a display. A match must be a whole space-separated token,
// so a name that is only a prefix of a longer one does not count.
bool HasClientExtension(const char* name) {
    const char* list = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!list) return false;
    const size_t length = std::strlen(name);
    // Continues from p + 1, so a rejected partial match does not hide a later exact one.
    for (const char* p = std::strstr(list, name); p; p = std::strstr(p + 1, name)) {
        if ((p == list || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0')) return true;
    }
    return false;
}

EGLDisplay OpenDisplay(bool x11) {
    if (x11) {
        // The driver opens its own connection; window ids are valid across connections.
        if (HasClientExtension("EGL_EXT_platform_x11") || HasClientExtension("EGL_KHR_platform_x11"))
            return eglGetPlatformDisplayEXT(EGL_PLATFORM_X11_KHR, EGL_DEFAULT_DISPLAY, nullptr);
        // X11 has no fallback to eglGetDisplay: without a platform extension, Create fails.
        return EGL_NO_DISPLAY;
    }
    // A surfaceless display needs no display server; otherwise the default display is used.
    if (HasClientExtension("EGL_MESA_platform_surfaceless"))
        return eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

EGLConfig ChooseWindowConfig(EGLDisplay display) {
    // Window surfaces with desktop OpenGL rendering and at least 8 bits per colour channel.
    const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                 EGL_RED_SIZE,     8,              EGL_GREEN_SIZE,      8,
                                 EGL_BLUE_SIZE,    8,              EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // Takes the first matching config; null when none matches, and the context is then created
    // without a config.
    if (!eglChooseConfig(display, attributes, &config, 1, &count) || count < 1) return nullptr;
    return config;
}

}  // namespace

std::unique_ptr<EglContext> EglContext::Create(bool x11) {
    std::unique_ptr<EglContext> result(new EglContext());
    // The lock covers opening, initialising and counting, so a concurrent destructor cannot
    // terminate this display between eglInitialize and the increment.
    std::lock_guard<std::mutex> lock(g_displayMutex);
    result->display_ = OpenDisplay(x11);
    EGLint major = 0, minor = 0;
    if (result->display_ == EGL_NO_DISPLAY || !eglInitialize(result->display_, &major, &minor)) {
        ReportError("Could not open an EGL display (error 0x%x).", eglGetError());
        // Resetting display_ makes the destructor return early, because no user was counted for
        // this object.
        result->display_ = EGL_NO_DISPLAY;
        return nullptr;
    }
    // Counted before context creation: if that fails, destroying the returned-null object still
    // decrements and can terminate the display.
    ++g_displayUsers[result->display_];
    // Only X11 contexts get a window config; headless contexts use EGL_NO_CONFIG_KHR.
    if (x11) result->windowConfig_ = ChooseWindowConfig(result->display_);
    eglBindAPI(EGL_OPENGL_API);
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 kGlMajor,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 kGlMinor,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_NONE};
    // Without a config the context can draw to any surface and to none.
    EGLConfig config = result->windowConfig_ ? result->windowConfig_ : EGL_NO_CONFIG_KHR;
    result->context_ = eglCreateContext(result->display_, config, EGL_NO_CONTEXT, attributes);
    if (result->context_ == EGL_NO_CONTEXT) {
        ReportError("Could not create an OpenGL %d.%d core context (error 0x%x).", kGlMajor, kGlMinor,
                    eglGetError());
        return nullptr;
    }
    return result;
}

EglContext::~EglContext() {
    if (display_ == EGL_NO_DISPLAY) return;
    if (context_ != EGL_NO_CONTEXT) {
        // A context current on this thread is released before it is destroyed.
        if (eglGetCurrentContext() == context_) Release();
        eglDestroyContext(display_, context_);
    }
    std::lock_guard<std::mutex> lock(g_displayMutex);
    // The last user of the display terminates it, which also ends any context still on it.
    if (--g_displayUsers[display_] == 0) {
        g_displayUsers.erase(display_);
        eglTerminate(display_);
    }
}

bool EglContext::MakeCurrent(EGLSurface surface) {
    // The bound API is per thread; a thread that never bound it would release a GLES context instead.
    eglBindAPI(EGL_OPENGL_API);
    if (!eglMakeCurrent(display_, surface, surface, context_)) {
        ReportError("Could not make the OpenGL context current (error 0x%x).", eglGetError());
        return false;
    }
    return true;
}

// A snapshot of this thread's binding, for Release to restore later.
EglContext::Binding EglContext::CurrentBinding() {
    return Binding{eglGetCurrentDisplay(), eglGetCurrentSurface(EGL_DRAW), eglGetCurrentSurface(EGL_READ),
                   eglGetCurrentContext()};
}

void EglContext::Release(const Binding& previous) {
    eglBindAPI(EGL_OPENGL_API);
    // Restores the earlier binding when it was a different context. If there was none, it was this
    // context, or restoring fails, this thread is left with no context.
    if (previous.context != EGL_NO_CONTEXT && previous.context != context_ &&
        eglMakeCurrent(previous.display, previous.draw, previous.read, previous.context))
        return;
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

}  // namespace qarnix::framework
