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
// Outermost holds are granted in the order they were asked for (see fair_mutex.h): the
// compositor's render thread, which asks again the moment it lets go, cannot starve an
// application thread waiting to copy its images.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "framework/fair_mutex.h"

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
    // Succeeds for the holder (recursively), or when the mutex is free and nobody is queued.
    bool try_lock();

    // Threads queued for the mutex, for diagnosis and tests.
    uint64_t Waiters() { return queue_.Waiters(); }

private:
    bool HeldByCaller() const { return owner_.load() == std::this_thread::get_id(); }
    void Enter();

    FairMutex queue_;
    std::atomic<std::thread::id> owner_{};   // set only by the holder: only it can see itself here
    int depth_ = 0;                          // touched only by the holder
    std::unique_ptr<EglBinding> previous_;   // the outermost holder's binding before it took the lock
    EglContext& context_;
};

}  // namespace qarnix::framework
