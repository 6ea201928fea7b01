// Starting a detached program (the background process) and reaping it.
#pragma once

#include <string>
#include <sys/types.h>

namespace qarnix::platform {

// Starts `path` with no arguments in `workingDirectory`, with the inherited
// environment, in a session of its own and with standard streams on /dev/null,
// so it neither dies with nor holds on to its starter. Returns the process id,
// or -1 with the system's message text in `*errorText`.
pid_t SpawnDetached(const char* path, const char* workingDirectory, std::string* errorText);

// Collects the exit status of a child that has already ended; true when it had.
bool ReapIfExited(pid_t pid);

}  // namespace qarnix::platform
