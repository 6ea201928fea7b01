// Raising a thread to the time-critical priority of this port (SCHED_FIFO).
#pragma once

namespace qarnix::platform {

// Tries SCHED_FIFO for the calling thread; false when the process lacks the privilege
// (the thread then keeps its normal policy; the first such failure is logged at info level).
bool SetCurrentThreadTimeCritical();

}  // namespace qarnix::platform
