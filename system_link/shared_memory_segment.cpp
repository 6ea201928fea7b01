// Shared-memory segments on mapped files; the lock file's flock stands in for
// the named semaphore. The kernel drops a dead holder's lock, and every wait
// here is bounded so a stalled peer cannot hold a frame forever.
#include "system_link/shared_memory_segment.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>

#include "framework/report.h"
#include "system_link/segment_files.h"

namespace qarnix {
namespace {

constexpr const char* kOpenMappingFailed = "Could not open file mapping object (%d).\n";
constexpr const char* kMapViewFailed = "MapViewOfFile error: %d\n";
constexpr const char* kCreateLockFailed = "CreateSemaphore error: %d\n";
constexpr const char* kOpenFailed = "Failed to create the Shared Memory file";
constexpr const char* kNotOpen = "Shared Memory file is not open";
constexpr const char* kOffsetTooLarge = "Memory offset %u is larger then the Shared Memory size %u";
constexpr const char* kDataTooLarge = "Data size %u is larger then the Shared Memory size %u";
constexpr const char* kDataWontFit = "Data size %u won't fit in the Shared Memory at offset %u";
constexpr const char* kReadFailed = "Failed to read data";
constexpr const char* kLockTimedOut = "Timed out after %d ms waiting for the Shared Memory lock";

constexpr mode_t kLockFileMode = 0600;
// Poll interval while another process holds the lock (flock has no time-out).
constexpr auto kLockPollInterval = std::chrono::milliseconds(1);

}  // namespace

SharedMemorySegment::~SharedMemorySegment() {
    if (IsLocked()) Unlock();
    if (view_ == nullptr) return;
    // Nobody else may be writing while the view goes away.
    const bool held = AcquireLock();
    Close();
    if (held) localLock_.release();
}

void SharedMemorySegment::Close() {
    if (view_ != nullptr) munmap(view_, size_);
    view_ = nullptr;
    size_ = 0;
    if (mappingFd_ >= 0) close(mappingFd_);
    mappingFd_ = -1;
    // Closing the lock file drops any flock it held.
    if (lockFd_ >= 0) close(lockFd_);
    lockFd_ = -1;
}

void SharedMemorySegment::Open(const char* name) {
    if (IsLocked()) Unlock();
    Close();
    if (name == nullptr) name = "";
    path_ = SegmentPath(name);
    mappingFd_ = open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (mappingFd_ < 0) {
        ReportError(kOpenMappingFailed, errno);
        ReportError(kOpenFailed);
        return;
    }

    if (!Map()) {
        Close();
        ReportError(kOpenFailed);
        return;
    }
    // Opened, or created when the background process has not made it yet.
    lockFd_ = open(SegmentLockPath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kLockFileMode);
    if (lockFd_ < 0) {
        ReportError(kCreateLockFailed, errno);
        Close();
        ReportError(kOpenFailed);
    }
}

bool SharedMemorySegment::Map() {
    struct stat st {};
    void* view = MAP_FAILED;
    // The u32 size field cannot describe more; a larger file is refused.
    if (fstat(mappingFd_, &st) == 0 && st.st_size > 0 &&
        static_cast<uint64_t>(st.st_size) <= std::numeric_limits<uint32_t>::max()) {
        view = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, mappingFd_, 0);
    } else {
        errno = EINVAL;
    }
    if (view == MAP_FAILED) {
        ReportError(kMapViewFailed, errno);
        return false;
    }
    view_ = static_cast<uint8_t*>(view);
    size_ = static_cast<uint32_t>(st.st_size);
    return true;
}

bool SharedMemorySegment::FollowFile() {
    struct stat mapped {}, named {};
    if (fstat(mappingFd_, &mapped) != 0) return false;
    // A file removed and not replaced (its process ended) stays mapped as it was.
    const bool replaced =
        stat(path_.c_str(), &named) == 0 && (named.st_ino != mapped.st_ino || named.st_dev != mapped.st_dev);
    if (!replaced && static_cast<uint64_t>(mapped.st_size) == size_) return true;
    munmap(view_, size_);
    view_ = nullptr;
    size_ = 0;
    if (replaced) {
        const int fd = open(path_.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return false;
        close(mappingFd_);
        mappingFd_ = fd;
    }
    return Map();
}

bool SharedMemorySegment::AcquireLock() {
    const auto wait = std::chrono::milliseconds(std::max(lockWaitMs_, 0));
    const auto deadline = std::chrono::steady_clock::now() + wait;
    if (!localLock_.try_acquire_for(wait)) {
        ReportError(kLockTimedOut, lockWaitMs_);
        return false;
    }
    while (flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
            localLock_.release();
            ReportError(kLockTimedOut, lockWaitMs_);
            return false;
        }
        std::this_thread::sleep_for(kLockPollInterval);
    }
    return true;
}

void SharedMemorySegment::ReleaseLock() {
    flock(lockFd_, LOCK_UN);
    localLock_.release();
}

uint8_t* SharedMemorySegment::Lock(uint32_t offset, uint32_t dataSize) {
    bool failed = false;
    if (view_ == nullptr) {
        ReportError(kNotOpen);
        failed = true;
    }
    if (offset > size_) {
        ReportError(kOffsetTooLarge, offset, size_.load());
        failed = true;
    }
    if (dataSize > size_) {
        ReportError(kDataTooLarge, dataSize, size_.load());
        failed = true;
    }
    if (offset <= size_ && dataSize > size_ - offset) {
        ReportError(kDataWontFit, dataSize, offset);
        return nullptr;
    }
    if (failed) return nullptr;
    // Like a semaphore of count 1: a second Lock waits for Unlock, whichever thread asks.
    if (!AcquireLock()) return nullptr;
    // Under the lock the file cannot change: the view follows a background process that
    // was restarted since, and whatever was asked must still fit the file as it is now.
    if (!FollowFile() || offset > size_ || dataSize > size_ - offset) {
        if (view_ == nullptr) ReportError(kNotOpen);
        else ReportError(kDataWontFit, dataSize, offset);
        ReleaseLock();
        return nullptr;
    }
    locked_.store(1);
    return view_ + offset;
}

void SharedMemorySegment::Unlock() {
    if (locked_.exchange(0) == 0) return;
    ReleaseLock();
}

uint32_t SharedMemorySegment::Read(uint32_t offset, void* destination, uint32_t dataSize) {
    uint8_t* at = Lock(offset, dataSize);
    if (at == nullptr) return 0;
    uint32_t count = std::min(dataSize, size_ - offset);
    if (destination == nullptr && count > 0) {
        ReportError(kReadFailed);
        count = 0;
    } else if (count > 0) {
        std::memcpy(destination, at, count);
    }
    Unlock();
    return count;
}

uint32_t SharedMemorySegment::RemainingSize(uint32_t offset) const {
    if (offset > size_) {
        ReportError(kOffsetTooLarge, offset, size_.load());
        return 0;
    }
    return size_ - offset;
}

std::string SegmentText(const uint8_t* at, uint32_t available) {
    if (at == nullptr) return {};
    const void* end = std::memchr(at, '\0', available);
    const size_t length = end != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(end) - at) : available;
    return std::string(reinterpret_cast<const char*>(at), length);
}

}  // namespace qarnix
