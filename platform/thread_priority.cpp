// SCHED_FIFO for compositor-like threads, when the process may use it.
#include "platform/thread_priority.h"

#include <pthread.h>
#include <sched.h>

namespace qarnix::platform {

bool SetCurrentThreadTimeCritical() {
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_FIFO);
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

}  // namespace qarnix::platform
