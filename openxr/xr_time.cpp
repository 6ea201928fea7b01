// XrTime conversions.
#include "openxr/xr_time.h"

#include "platform/clock.h"

namespace qarnix::openxr {

namespace {
constexpr XrTime kNsPerSecond = 1'000'000'000;
}  // namespace

XrTime NowXrTime() { return platform::CounterNow(); }

// Example: 2 seconds and 500000000 nanoseconds give 2500000000.
XrTime TimeFromTimespec(const timespec& t) { return XrTime(t.tv_sec) * kNsPerSecond + t.tv_nsec; }

timespec TimespecFromTime(XrTime time) {
    timespec t{};
    // Division and remainder split 2500000000 back into 2 seconds and 500000000 nanoseconds.
    t.tv_sec = static_cast<time_t>(time / kNsPerSecond);
    t.tv_nsec = static_cast<long>(time % kNsPerSecond);
    return t;
}

}  // namespace qarnix::openxr
