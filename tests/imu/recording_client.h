// An ImuClient that records the samples a reader hands it, for the reader tests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "tracking/imu/imu_client.h"

namespace qarnix::test {

// The reader's thread calls HandleImuSample, so every access to the samples goes through the
// mutex, and the condition variable wakes a test waiting in WaitFor.
class RecordingClient final : public ImuClient {
public:
    RecordingClient() : ImuClient("Tracking/Yei/", imu::kFilterCount) {}

    void HandleImuSample(const imu::ImuSample& sample) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            samples_.push_back(sample);
        }
        // Notified after the lock is released, so a woken waiter does not block on it again.
        changed_.notify_all();
    }
    // Bounded wait for the count.
    bool WaitFor(size_t count, int timeoutMs = 10000) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate is rechecked on each wake, which covers spurious wake-ups and samples that
        // arrived before the wait; false means the timeout ran out.
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return samples_.size() >= count; });
    }
    std::vector<imu::ImuSample> Samples() {
        std::lock_guard<std::mutex> lock(mutex_);
        // A copy, so callers can read it without holding the lock.
        return samples_;
    }

protected:
    // The identity reference.
    Quat ImuReferenceOrientation() const override { return {}; }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<imu::ImuSample> samples_;
};

}  // namespace qarnix::test
