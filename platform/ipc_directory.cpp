// The IPC directory of this port (the namespace of named pipes and mappings on the original platform).
#include "platform/ipc_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/environment.h"

namespace qarnix::platform {

namespace {
constexpr mode_t kIpcDirMode = 0700;

std::string FallbackDirectory() {
    std::string dir = "/tmp/qarnix-" + std::to_string(getuid());
    if (mkdir(dir.c_str(), kIpcDirMode) != 0 && errno != EEXIST) return {};
    // A directory planted by someone else in /tmp must not carry our sockets.
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return {};
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0 && chmod(dir.c_str(), kIpcDirMode) != 0) return {};
    return dir;
}
}  // namespace

std::string IpcDirectory() {
    auto runtime = GetEnv("XDG_RUNTIME_DIR");
    if (runtime && !runtime->empty()) return *runtime;
    return FallbackDirectory();
}

std::string IpcPath(const char* name) {
    std::string dir = IpcDirectory();
    if (dir.empty()) return {};
    if (dir.back() != '/') dir += '/';
    return dir + name;
}

}  // namespace qarnix::platform
