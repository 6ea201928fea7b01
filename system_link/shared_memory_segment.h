// SharedMemorySegment: a named segment the background process publishes (a file
// in the IPC directory, mapped), guarded across processes by its lock file.
#pragma once

#include <atomic>
#include <cstdint>
#include <semaphore>
#include <string>

namespace qarnix {

inline constexpr const char* kSettingsSegmentName = "QarnixSystemSettings";
inline constexpr const char* kBoundsSegmentName = "QarnixBoundsMemory";

class SharedMemorySegment {
public:
    // How long Lock waits for the other side before it gives up.
    static constexpr int kDefaultLockWaitMs = 1000;

    SharedMemorySegment() = default;
    ~SharedMemorySegment();
    SharedMemorySegment(const SharedMemorySegment&) = delete;
    SharedMemorySegment& operator=(const SharedMemorySegment&) = delete;

    // Opens the existing segment and its lock; success shows as IsOpen().
    void Open(const char* name);
    // Checks the request against the segment, waits (bounded) for the lock and
    // returns the view plus offset; null on any failure.
    uint8_t* Lock(uint32_t offset, uint32_t dataSize);
    void Unlock();
    // Lock, copy min(dataSize, size - offset) bytes, unlock; the count copied.
    uint32_t Read(uint32_t offset, void* destination, uint32_t dataSize);
    uint32_t RemainingSize(uint32_t offset) const;

    bool IsOpen() const { return view_ != nullptr; }
    bool IsLocked() const { return locked_.load() != 0; }
    uint32_t Size() const { return size_; }
    void SetLockWaitMs(int waitMs) { lockWaitMs_ = waitMs; }

private:
    bool AcquireLock();
    void ReleaseLock();
    void Close();
    // Maps the whole file behind mappingFd_; false (reported) when it cannot.
    bool Map();
    // With the lock held: remaps when the file at the path was replaced or resized since
    // it was mapped. False, with nothing mapped, when the new file cannot be mapped.
    bool FollowFile();

    std::atomic<uint32_t> locked_{0};
    // Changed only under the lock (a remap); read anywhere.
    std::atomic<uint32_t> size_{0};
    int lockFd_ = -1;     // the segment's lock file
    int mappingFd_ = -1;  // the segment file
    std::string path_;
    std::atomic<uint8_t*> view_{nullptr};
    // Excludes threads of this process, which share the lock file's description.
    std::binary_semaphore localLock_{1};
    int lockWaitMs_ = kDefaultLockWaitMs;
};

// The zero-terminated text at `at`, never read past `available` bytes (an
// unterminated text ends there).
std::string SegmentText(const uint8_t* at, uint32_t available);

}  // namespace qarnix
