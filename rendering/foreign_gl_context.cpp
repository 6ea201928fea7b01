// GLX entry points looked up in the process: present only when the application uses GLX.
#include "rendering/foreign_gl_context.h"

#include <dlfcn.h>

#include <initializer_list>
#include <epoxy/egl.h>

namespace qarnix {

namespace {

struct GlxEntryPoints {
    void* (*getCurrentContext)();
    void* (*getCurrentDisplay)();
    unsigned long (*getCurrentDrawable)();
    unsigned long (*getCurrentReadDrawable)();
    int (*makeContextCurrent)(void* display, unsigned long draw, unsigned long read, void* context);

    // Current uses the context only when all five entry points were found.
    bool Complete() const {
        return getCurrentContext && getCurrentDisplay && getCurrentDrawable && getCurrentReadDrawable &&
               makeContextCurrent;
    }
};

// The GL dispatch library may be loaded privately (as libepoxy does): look there too, without
// ever loading it into a process that does not use GLX.
void* GlxLibrary() {
    // RTLD_NOLOAD returns a handle only for a library already in the process, so GLX is never
    // loaded here; the first name found wins.
    for (const char* name : {"libGLX.so.0", "libGL.so.1"})
        if (void* library = dlopen(name, RTLD_LAZY | RTLD_NOLOAD)) return library;
    return nullptr;
}

template <typename Function>
Function Find(const char* name) {
    // The global lookup comes first; the library handle is resolved once, on the first name that
    // lookup misses.
    void* symbol = dlsym(RTLD_DEFAULT, name);
    if (symbol == nullptr) {
        static void* const library = GlxLibrary();
        if (library != nullptr) symbol = dlsym(library, name);
    }
    return reinterpret_cast<Function>(symbol);
}

const GlxEntryPoints& Glx() {
    // Looked up once, on first use, and kept for the life of the process; names not found stay
    // null.
    static const GlxEntryPoints entries{
        Find<void* (*)()>("glXGetCurrentContext"), Find<void* (*)()>("glXGetCurrentDisplay"),
        Find<unsigned long (*)()>("glXGetCurrentDrawable"), Find<unsigned long (*)()>("glXGetCurrentReadDrawable"),
        Find<int (*)(void*, unsigned long, unsigned long, void*)>("glXMakeContextCurrent")};
    return entries;
}

}  // namespace

ForeignGlContext ForeignGlContext::Current() {
    ForeignGlContext current;
    const GlxEntryPoints& glx = Glx();
    // Without GLX, or without a current context, the result has a null context, so Present is
    // false.
    if (!glx.Complete() || glx.getCurrentContext() == nullptr) return current;
    current.display_ = glx.getCurrentDisplay();
    current.draw_ = glx.getCurrentDrawable();
    current.read_ = glx.getCurrentReadDrawable();
    current.context_ = glx.getCurrentContext();
    return current;
}

bool ForeignGlContext::SetAside() const {
    // Binding no drawable and a null context releases the thread's context; GLX returns nonzero on
    // success.
    return Present() && Glx().makeContextCurrent(display_, 0, 0, nullptr) != 0;
}

bool ForeignGlContext::Restore() const {
    return Present() && Glx().makeContextCurrent(display_, draw_, read_, context_) != 0;
}

// EGL is asked first; GLX is only looked up when no EGL context is current.
bool AnyGlContextCurrent() { return eglGetCurrentContext() != EGL_NO_CONTEXT || ForeignGlContext::Current().Present(); }

}  // namespace qarnix
