// The renderer application's mutex, which also carries the GL context between threads.
//
// A GL context is current on at most one thread at a time. The rule: a thread issues
// renderer operations only while it holds this mutex (each renderer operation takes it
// itself, so a single call is always safe; hold it across a sequence such as
// bind target, set shader, draw, so no other thread's operations interleave).
// Taking it from the outermost level makes the renderer's context current on the
// calling thread; releasing the outermost hold flushes and unbinds it (making current
// again whatever EGL context the thread had before, such as the application's own), so the next
// holder — the application thread copying client textures, the compositor thread
// drawing, the user interface drawing overlays — can bind it in turn. The mutex is
// recursive, and it is always taken before any subsystem mutex (such as the compositor's).
#pragma once

#include <memory>
#include <mutex>

namespace qarnix::framework {

class EglContext;
struct EglBinding;

class RendererMutex {
public:
    explicit RendererMutex(EglContext& context);
    ~RendererMutex();
    RendererMutex(const RendererMutex&) = delete;
    RendererMutex& operator=(const RendererMutex&) = delete;

    void lock();
    void unlock();
    bool try_lock();

private:
    void Enter();
    std::recursive_mutex mutex_;
    int depth_ = 0;                          // guarded by mutex_
    std::unique_ptr<EglBinding> previous_;   // the outermost holder's binding before it took the lock
    EglContext& context_;
};

}  // namespace qarnix::framework
