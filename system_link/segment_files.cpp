// Segment files: "<ipc dir>/<name>" and "<ipc dir>/<name>Semaphore".
#include "system_link/segment_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace qarnix {
namespace {
constexpr const char* kLockSuffix = "Semaphore";
constexpr mode_t kSegmentMode = 0600;
constexpr mode_t kIpcDirMode = 0700;

// $XDG_RUNTIME_DIR, else /tmp/qarnix-<uid>.
std::string IpcDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] != '\0') return runtime;
    std::string dir = "/tmp/qarnix-" + std::to_string(getuid());
    mkdir(dir.c_str(), kIpcDirMode);
    return dir;
}

bool CreateFile(const std::string& path, off_t size, bool setSize) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kSegmentMode);
    if (fd < 0) return false;
    bool ok = !setSize || ftruncate(fd, size) == 0;
    close(fd);
    return ok;
}
}  // namespace

std::string SegmentPath(const char* name) { return IpcDirectory() + "/" + name; }

std::string SegmentLockPath(const char* name) { return SegmentPath(name) + kLockSuffix; }

bool CreateSegmentFiles(const char* name, uint32_t size) {
    const std::string dir = IpcDirectory();
    if (dir.empty()) return false;
    return CreateFile(SegmentPath(name), static_cast<off_t>(size), true) &&
           CreateFile(SegmentLockPath(name), 0, false);
}

}  // namespace qarnix
