// Where the product's processes meet: the pipe socket, shared segments and their locks.
#pragma once

#include <string>

namespace qarnix::platform {

// $XDG_RUNTIME_DIR when set and non-empty, else /tmp/qarnix-<uid> (created with
// mode 0700 and refused when another user owns it). Empty when unusable.
std::string IpcDirectory();

// <ipc dir>/<name>; empty when the IPC directory is unusable.
std::string IpcPath(const char* name);

}  // namespace qarnix::platform
