// A lock file that keeps a second instance of a program from running on the same directory.
#pragma once

#include <memory>
#include <string>

namespace qarnix::platform {

class InstanceLock {
public:
    // Takes an exclusive advisory lock on `path` (created mode 0600); null when
    // another process holds it or the file cannot be used (reason in `*error`).
    static std::unique_ptr<InstanceLock> Acquire(const std::string& path, std::string* error);
    ~InstanceLock();  // removes the file, then releases the lock
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

private:
    InstanceLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_;
    std::string path_;
};

}  // namespace qarnix::platform
