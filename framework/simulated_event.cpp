// Auto-reset events of the simulated display hardware.
#include <chrono>

#include "framework/simulated_display_state.h"

namespace qarnix::framework {

// Returns at once if Signal came before the wait, because the predicate checks set_ first.
// Clearing set_ under the lock lets only one waiter consume each signal.
platform::WaitResult SimulatedEvent::Wait(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!signaled_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return set_; }))
        return platform::WaitResult::Timeout;
    set_ = false;
    return platform::WaitResult::Signaled;
}

void SimulatedEvent::Signal() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        set_ = true;
    }
    // All waiters wake, but each rechecks set_ under the lock, so only the first one sees it set.
    signaled_.notify_all();
}

void SimulatedEvent::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = false;
}

}  // namespace qarnix::framework
