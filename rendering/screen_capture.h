// Screen capture: the request state, the pixel buffer, the PNG file name and the event queue.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <deque>
#include <mutex>
#include <vector>

namespace qarnix {

inline constexpr uint32_t kCaptureWidth = 2560;
inline constexpr uint32_t kCaptureHeight = 1440;
inline constexpr uint64_t kCaptureBytes = uint64_t{kCaptureWidth} * kCaptureHeight * 4;  // 14 745 600
inline constexpr uint32_t kCapturePathSize = 260;  // characters, terminator included
inline constexpr uint32_t kCaptureEventBytes = 8;

enum CaptureState : uint32_t { CaptureState_Idle = 0, CaptureState_Requested = 1, CaptureState_Capturing = 2 };
enum CaptureOutput : uint32_t { CaptureOutput_File = 1, CaptureOutput_Event = 2 };

// prefix + "%04i.%02i.%02i-%02i.%02i.%02i" of the time + ".png"; false (out untouched) when the
// whole does not fit into kCapturePathSize characters with its terminator.
bool ComposeCaptureFileName(const char* prefix, const std::tm& localTime, char (&out)[kCapturePathSize]);

class ScreenCapture {
public:
    ScreenCapture();

    void Request();
    CaptureState State() const;
    void SetState(CaptureState state);
    bool InProgress() const;  // requested or capturing

    void SetMode(uint32_t source, uint32_t output);
    uint32_t Source() const;
    uint32_t Output() const;

    bool SetPath(const char* prefix, const std::tm& localTime);
    std::string FileName() const;

    // The pixels, top row first; written by the present step.
    uint8_t* Pixels() { return pixels_.data(); }
    // Copies min(size, kCaptureBytes) bytes.
    void CopyPixels(void* buffer, uint64_t size) const;

    void QueueEvent(uint32_t output);
    // Takes the oldest 8-byte record; false when there is none or the buffer is too small.
    bool PollEvent(void* buffer, uint32_t size);

private:
    mutable std::mutex mutex_;
    CaptureState state_ = CaptureState_Idle;
    uint32_t source_ = 0;
    uint32_t output_ = 0;
    char fileName_[kCapturePathSize] = {};
    std::deque<std::array<uint32_t, 2>> events_;
    std::vector<uint8_t> pixels_;
};

}  // namespace qarnix
