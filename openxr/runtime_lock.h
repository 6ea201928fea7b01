// One lock around the runtime's state. Every entry point holds it; a call that blocks for the
// displays (xrWaitFrame) sets it aside while it waits so that other threads can go on.
#pragma once
#include <functional>
#include <mutex>

namespace qarnix::openxr {

std::mutex& RuntimeMutex();

// Held by an entry point for its duration; WithoutRuntimeLock finds it through the thread.
class RuntimeLockHold {
public:
    RuntimeLockHold();
    ~RuntimeLockHold();
    RuntimeLockHold(const RuntimeLockHold&) = delete;
    RuntimeLockHold& operator=(const RuntimeLockHold&) = delete;
    std::unique_lock<std::mutex>& Lock() { return lock_; }

private:
    std::unique_lock<std::mutex> lock_;
};

// Runs `wait` with the calling entry point's hold on the runtime lock released.
void WithoutRuntimeLock(const std::function<void()>& wait);

}  // namespace qarnix::openxr
