// Raising a thread to the time-critical priority of this port (SCHED_FIFO).
#pragma once

namespace qarnix::platform {

// Tries SCHED_FIFO for the calling thread; false when the process lacks the privilege
// (the thread then keeps its normal policy).
bool SetCurrentThreadTimeCritical();

}  // namespace qarnix::platform
