// The monotonic high-resolution clock (the performance counter of this port).
#pragma once

#include <cstdint>

namespace qarnix::platform {

// Counter ticks per second: the counter runs in nanoseconds.
inline constexpr int64_t kCounterFrequency = 1'000'000'000;

int64_t CounterNow();            // CLOCK_MONOTONIC in nanoseconds
uint64_t NowMs();                // CLOCK_MONOTONIC in milliseconds
void SleepMs(uint32_t ms);

}  // namespace qarnix::platform
