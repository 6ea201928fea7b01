// Demo housekeeping: find and stop the background process that VR_Init started for the demo.
#pragma once

#include <sys/types.h>

namespace demo {

// Process id of the background process serving the pipe; -1 when none answers.
pid_t BackgroundProcessId();

// Asks it to stop (SIGTERM) and waits, bounded, until its pipe is gone.
bool StopBackgroundProcess(pid_t pid);

}  // namespace demo
