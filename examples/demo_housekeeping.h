// Demo housekeeping: find and stop the background process that VR_Init started for the demo,
// or start one with a configuration of the demo's own.
#pragma once

#include <sys/types.h>

#include <string>

namespace demo {

// Process id of the background process serving the pipe; -1 when none answers.
pid_t BackgroundProcessId();

// Starts QarnixSystem from the SDK tree with `--config configFile` and waits, bounded, until it
// answers; -1 when it did not come up.
pid_t StartBackgroundProcess(const std::string& configFile);

// Asks it to stop (SIGTERM) and waits, bounded, until its pipe is gone.
bool StopBackgroundProcess(pid_t pid);

}  // namespace demo
