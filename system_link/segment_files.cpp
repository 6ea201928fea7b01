// Segment files: "<ipc dir>/<name>" and "<ipc dir>/<name>Semaphore".
#include "system_link/segment_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ipc_directory.h"

namespace qarnix {
namespace {
constexpr const char* kLockSuffix = "Semaphore";
constexpr mode_t kSegmentMode = 0600;

bool CreateFile(const std::string& path, off_t size, bool setSize) {
    if (path.empty()) return false;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kSegmentMode);
    if (fd < 0) return false;
    // An existing file keeps its owner's mode; ours must stay private.
    bool ok = fchmod(fd, kSegmentMode) == 0 && (!setSize || ftruncate(fd, size) == 0);
    close(fd);
    return ok;
}
}  // namespace

std::string SegmentPath(const char* name) { return platform::IpcPath(name); }

std::string SegmentLockPath(const char* name) {
    std::string path = SegmentPath(name);
    return path.empty() ? path : path + kLockSuffix;
}

bool CreateSegmentFiles(const char* name, uint32_t size) {
    return CreateFile(SegmentPath(name), static_cast<off_t>(size), true) &&
           CreateFile(SegmentLockPath(name), 0, false);
}

bool RemoveSegmentFile(const char* name) {
    // The lock file stays: a client may be holding it, and a later process must
    // lock the very same file.
    const std::string path = SegmentPath(name);
    return !path.empty() && unlink(path.c_str()) == 0;
}

}  // namespace qarnix
