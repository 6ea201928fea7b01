// XrTime is the monotonic clock in nanoseconds, the library's own counter, so that display
// times, tracking samples and application times share one clock.
#pragma once
#include <time.h>

#include <openxr/openxr.h>

namespace qarnix::openxr {

XrTime NowXrTime();
XrTime TimeFromTimespec(const timespec& t);
timespec TimespecFromTime(XrTime time);

}  // namespace qarnix::openxr
