// flock-based single-instance lock; the kernel drops it when the holder dies.
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qarnix::platform {

namespace {
constexpr mode_t kLockFileMode = 0600;
// A holder may unlink the file between our open and our lock; try again a few times.
constexpr int kAttempts = 8;
}  // namespace

std::unique_ptr<InstanceLock> InstanceLock::Acquire(const std::string& path, std::string* error) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kLockFileMode);
        if (fd < 0) {
            if (error) *error = path + ": " + std::strerror(errno);
            return nullptr;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (error) *error = errno == EWOULDBLOCK ? "another instance is running (" + path + ")"
                                                     : path + ": " + std::strerror(errno);
            close(fd);
            return nullptr;
        }
        // The lock counts only if the file is still the one at `path`.
        struct stat held {}, current {};
        if (fstat(fd, &held) == 0 && stat(path.c_str(), &current) == 0 && held.st_ino == current.st_ino &&
            held.st_dev == current.st_dev)
            return std::unique_ptr<InstanceLock>(new InstanceLock(fd, path));
        close(fd);
    }
    if (error) *error = path + ": lock file keeps changing";
    return nullptr;
}

InstanceLock::~InstanceLock() {
    unlink(path_.c_str());
    close(fd_);
}

}  // namespace qarnix::platform
