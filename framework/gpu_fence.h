// A 64-bit fence counter raised by GPU sync points or by the CPU, waitable from any thread.
#pragma once

#include <epoxy/egl.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace qarnix::framework {

class GpuFence {
public:
    explicit GpuFence(EGLDisplay display) : display_(display) {}

    // Needs the renderer's context current: the sync point follows the queued commands.
    bool SignalOnGpu(uint64_t value);
    void SignalOnCpu(uint64_t value);
    uint64_t CompletedValue();
    bool Wait(uint64_t value, std::chrono::milliseconds timeout);
    EGLDisplay Display() const { return display_; }

private:
    struct SyncPoint {
        uint64_t value;
        std::shared_ptr<void> sync;  // EGLSync, destroyed with the last holder
    };
    void CollectSignaledLocked();

    EGLDisplay display_;
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t completed_ = 0;
    std::deque<SyncPoint> pending_;
};

}  // namespace qarnix::framework
