// A GLX context the application made current on its thread: the runtime's EGL context cannot
// share objects with it, so its textures are copied through memory, and it is set aside while
// the runtime's context is current and made current again afterwards. Found at run time, so
// the library does not depend on GLX.
#pragma once

namespace qarnix {

class ForeignGlContext {
public:
    // The GLX context current on the calling thread, if any.
    static ForeignGlContext Current();

    bool Present() const { return context_ != nullptr; }
    // Unbinds the context from the thread / binds it again as it was.
    bool SetAside() const;
    bool Restore() const;

private:
    void* display_ = nullptr;  // Display*
    unsigned long draw_ = 0;   // GLXDrawable
    unsigned long read_ = 0;
    void* context_ = nullptr;  // GLXContext
};

// Sets the thread's GLX context (if any) aside for the scope, so the runtime's context can be current.
class ForeignGlContextAside {
public:
    ForeignGlContextAside() : context_(ForeignGlContext::Current()) {
        if (context_.Present()) context_.SetAside();
    }
    ~ForeignGlContextAside() {
        if (context_.Present()) context_.Restore();
    }
    ForeignGlContextAside(const ForeignGlContextAside&) = delete;
    ForeignGlContextAside& operator=(const ForeignGlContextAside&) = delete;

private:
    ForeignGlContext context_;
};

// True when the calling thread has a current OpenGL context of either EGL or GLX.
bool AnyGlContextCurrent();

}  // namespace qarnix
