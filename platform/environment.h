// Environment variables, directory checks and the per-user configuration base directory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qarnix::platform {

// The value of an environment variable; nullopt when it is not set.
std::optional<std::string> GetEnv(const char* name);

// True when the path names an existing directory (symbolic links followed).
bool IsDirectory(const char* path);

// Creates the directory and its parents as needed (mode 0700 for new ones).
bool CreateDirectories(const std::string& path);

// Base of the per-user settings tree: APPDATA when set and non-empty, else
// XDG_CONFIG_HOME, else $HOME/.config. Empty when none of them is usable.
std::string ConfigBaseDirectory();

uint32_t CurrentProcessId();

// Directory of the running executable, ending in '/'; empty when unknown.
std::string ExecutableDirectory();

}  // namespace qarnix::platform
