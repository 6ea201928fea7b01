// Fence counters over EGL fence syncs: the waiter needs no GL context, only the display.
#include "framework/gpu_fence.h"

#include <epoxy/gl.h>

#include <algorithm>

namespace qarnix::framework {
namespace {
// Keeps a counter that the CPU raises directly or the GPU raises through EGL fence syncs queued in
// pending_ in the order they were signaled. Every reader first folds the signaled points at the
// front of that queue into completed_, which never decreases. Wait blocks on the first pending
// sync that would reach the asked value, with the mutex released, or sleeps on the condition
// variable until a new point, a CPU signal or the deadline arrives.
constexpr EGLTime kNanosPerMilli = 1'000'000;

// The dispatch library picks EGL entry points by the calling thread's current display;
// waiters have none, so the sync entry points are looked up once, directly.
struct SyncEntryPoints {
    PFNEGLCLIENTWAITSYNCPROC clientWait;
    PFNEGLGETSYNCATTRIBPROC getAttribute;
    PFNEGLDESTROYSYNCPROC destroy;
};

const SyncEntryPoints& Sync() {
    static const SyncEntryPoints entries{
        reinterpret_cast<PFNEGLCLIENTWAITSYNCPROC>(eglGetProcAddress("eglClientWaitSync")),
        reinterpret_cast<PFNEGLGETSYNCATTRIBPROC>(eglGetProcAddress("eglGetSyncAttrib")),
        reinterpret_cast<PFNEGLDESTROYSYNCPROC>(eglGetProcAddress("eglDestroySync"))};
    return entries;
}
}  // namespace

bool GpuFence::SignalOnGpu(uint64_t value) {
    const SyncEntryPoints& entries = Sync();
    if (!entries.clientWait || !entries.getAttribute || !entries.destroy) return false;
    EGLSync sync = eglCreateSync(display_, EGL_SYNC_FENCE, nullptr);
    if (sync == EGL_NO_SYNC) return false;
    // A waiter on another thread cannot flush this context, so the sync must reach the GPU now.
    glFlush();
    EGLDisplay display = display_;
    // The deleter destroys the sync when the last SyncPoint copy holding it goes, including a copy
    // that Wait is blocked on.
    std::shared_ptr<void> holder(sync, [display](void* s) { Sync().destroy(display, s); });
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.push_back({value, std::move(holder)});
    }
    changed_.notify_all();
    return true;
}

void GpuFence::SignalOnCpu(uint64_t value) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // max keeps the counter from going down: completed 5 and a signal of 3 leave 5.
        completed_ = std::max(completed_, value);
    }
    changed_.notify_all();
}

void GpuFence::CollectSignaledLocked() {
    while (!pending_.empty()) {
        EGLAttrib status = EGL_UNSIGNALED;
        if (!Sync().getAttribute(display_, pending_.front().sync.get(), EGL_SYNC_STATUS, &status)) break;
        // Only the front is examined, so a later point is folded in only after every earlier one
        // has signaled.
        if (status != EGL_SIGNALED) break;
        completed_ = std::max(completed_, pending_.front().value);
        pending_.pop_front();
    }
}

uint64_t GpuFence::CompletedValue() {
    std::lock_guard<std::mutex> lock(mutex_);
    CollectSignaledLocked();
    return completed_;
}

bool GpuFence::Wait(uint64_t value, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        CollectSignaledLocked();
        if (completed_ >= value) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        auto point = std::find_if(pending_.begin(), pending_.end(),
                                  [value](const SyncPoint& p) { return p.value >= value; });
        if (point == pending_.end()) {
            changed_.wait_until(lock, deadline);
            continue;
        }
        // The copy keeps the sync alive while the mutex is released, since another thread may pop
        // it from pending_ meanwhile.
        SyncPoint target = *point;
        lock.unlock();
        // Truncated to whole milliseconds and then scaled to nanoseconds: 2.7 ms left becomes
        // 2,000,000 ns, and the loop then rechecks the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        const EGLint result = Sync().clientWait(display_, target.sync.get(), 0,
                                                static_cast<EGLTime>(left.count()) * kNanosPerMilli);
        lock.lock();
        if (result == EGL_CONDITION_SATISFIED) completed_ = std::max(completed_, target.value);
        else if (result != EGL_TIMEOUT_EXPIRED) return false;
    }
}

}  // namespace qarnix::framework
