// CLOCK_MONOTONIC based counter and sleeps.
#include "platform/clock.h"

#include <time.h>

#include <chrono>
#include <thread>

namespace qarnix::platform {

int64_t CounterNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds times 1e9 plus nanoseconds. An int64_t holds about 292 years of nanoseconds before
    // it overflows.
    return int64_t(ts.tv_sec) * kCounterFrequency + ts.tv_nsec;
}

// Integer division truncates: 1,999,999 ns gives 1 ms.
uint64_t NowMs() { return uint64_t(CounterNow() / 1'000'000); }

void SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace qarnix::platform
