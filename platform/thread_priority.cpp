// SCHED_FIFO for compositor-like threads, when the process may use it.
#include "platform/thread_priority.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstring>

#include "core/log.h"
#include "sdk/sdk_texts.h"

namespace qarnix::platform {

namespace {

constexpr const char* kLogNoTimeCritical =
    "Time-critical thread priority is not available (%s); threads keep the normal priority.";

// Without the privilege every time-critical thread would fail alike: say so once per process.
std::atomic<bool> g_reportedNoTimeCritical{false};

}  // namespace

bool SetCurrentThreadTimeCritical() {
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_FIFO);
    const int error = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    if (error == 0) return true;
    if (!g_reportedNoTimeCritical.exchange(true)) {
        char reason[128] = {};
        SdkLog(sdk::kCategoryQarnix, LogLevel_Info, kLogNoTimeCritical, strerror_r(error, reason, sizeof reason));
    }
    return false;
}

}  // namespace qarnix::platform
