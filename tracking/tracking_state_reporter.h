// Tells the background process the headset's tracking state without holding up the pose
// query that learns it: the query records the state (lock-free, allocation-free), and a
// thread of its own sends it when it changes and repeats it once a second, so that a
// background process that was restarted learns it too.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/wake_event.h"

namespace qarnix {

class TrackingStateReporter {
public:
    // One transaction of the tracking-state message; false when it failed.
    using Sender = std::function<bool(bool valid)>;
    static constexpr int32_t kRepeatMs = 1000;

    explicit TrackingStateReporter(Sender sender, int32_t repeatMs = kRepeatMs);
    ~TrackingStateReporter();  // waits for a transaction under way (bounded by its time-out)
    TrackingStateReporter(const TrackingStateReporter&) = delete;
    TrackingStateReporter& operator=(const TrackingStateReporter&) = delete;

    // The state a pose query found; wakes the sender when it differs from the last one.
    void Report(bool valid);
    // The state the application has just sent itself: kept for the repeats, not sent again.
    void Reported(bool valid);
    // Transactions made so far (for tests and diagnostics).
    uint64_t Sent() const { return sent_.load(std::memory_order_relaxed); }

private:
    enum : int32_t { kUnknown = -1 };
    void Run();

    Sender sender_;
    const int32_t repeatMs_;
    std::atomic<int32_t> state_{kUnknown};
    std::atomic<bool> stopping_{false};
    std::atomic<uint64_t> sent_{0};
    platform::WakeEvent wake_;
    std::once_flag started_;
    std::thread thread_;
};

}  // namespace qarnix
