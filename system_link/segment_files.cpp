// Segment files: "<ipc dir>/<name>" and "<ipc dir>/<name>Semaphore".
#include "system_link/segment_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ipc_directory.h"

namespace qarnix {
namespace {
constexpr const char* kLockSuffix = "Semaphore";
constexpr mode_t kSegmentMode = 0600;

bool CreateLockFile(const std::string& path) {
    if (path.empty()) return false;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kSegmentMode);
    if (fd < 0) return false;
    // An existing file keeps its owner's mode; ours must stay private.
    bool ok = fchmod(fd, kSegmentMode) == 0;
    close(fd);
    return ok;
}

// A fresh file renamed over the old one: a client still mapping the old file (left by a
// process that was killed) keeps memory that stays valid, where shrinking that file in
// place would fault its next access. Clients move to the new file on their next lock.
bool ReplaceFile(const std::string& path, off_t size) {
    if (path.empty()) return false;
    const std::string fresh = path + ".new";
    unlink(fresh.c_str());
    int fd = open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kSegmentMode);
    if (fd < 0) return false;
    const bool ok = fchmod(fd, kSegmentMode) == 0 && ftruncate(fd, size) == 0;
    close(fd);
    if (ok && rename(fresh.c_str(), path.c_str()) == 0) return true;
    unlink(fresh.c_str());
    return false;
}

}  // namespace

std::string SegmentPath(const char* name) { return platform::IpcPath(name); }

std::string SegmentLockPath(const char* name) {
    std::string path = SegmentPath(name);
    return path.empty() ? path : path + kLockSuffix;
}

bool CreateSegmentFiles(const char* name, uint32_t size) {
    return ReplaceFile(SegmentPath(name), static_cast<off_t>(size)) &&
           CreateLockFile(SegmentLockPath(name));
}

bool RemoveSegmentFile(const char* name) {
    // The lock file stays: a client may be holding it, and a later process must
    // lock the very same file.
    const std::string path = SegmentPath(name);
    return !path.empty() && unlink(path.c_str()) == 0;
}

}  // namespace qarnix
