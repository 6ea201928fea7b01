// Screen capture state and its bounded copies.
#include "rendering/screen_capture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace qarnix {

// Built in a local buffer first, so out is written only when the whole name fits; the timestamp
// and ".png" add 23 characters, so a prefix of up to 236 characters fits and 237 is rejected.
bool ComposeCaptureFileName(const char* prefix, const std::tm& t, char (&out)[kCapturePathSize]) {
    if (prefix == nullptr) return false;
    char name[kCapturePathSize];
    // std::tm counts years from 1900 and months from 0, hence the +1900 and +1.
    const int length = std::snprintf(name, sizeof name, "%s%04i.%02i.%02i-%02i.%02i.%02i.png", prefix,
                                     t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    if (length < 0 || size_t(length) >= sizeof name) return false;
    std::memcpy(out, name, size_t(length) + 1);
    return true;
}

// The pixel buffer is sized once, 2560 × 1440 × 4 bytes, and never resized.
ScreenCapture::ScreenCapture() : pixels_(kCaptureBytes) {}

void ScreenCapture::Request() { SetState(CaptureState_Requested); }

CaptureState ScreenCapture::State() const {
    std::lock_guard lock(mutex_);
    return state_;
}

void ScreenCapture::SetState(CaptureState state) {
    std::lock_guard lock(mutex_);
    state_ = state;
}

// Requested and capturing both count, so the eye transforms drop their translation from the
// request onward.
bool ScreenCapture::InProgress() const { return State() != CaptureState_Idle; }

void ScreenCapture::SetMode(uint32_t source, uint32_t output) {
    std::lock_guard lock(mutex_);
    source_ = source;
    output_ = output;
}

uint32_t ScreenCapture::Source() const {
    std::lock_guard lock(mutex_);
    return source_;
}

uint32_t ScreenCapture::Output() const {
    std::lock_guard lock(mutex_);
    return output_;
}

// Under the mutex, so FileName never sees a half-written name; on failure the old name stays.
bool ScreenCapture::SetPath(const char* prefix, const std::tm& localTime) {
    std::lock_guard lock(mutex_);
    return ComposeCaptureFileName(prefix, localTime, fileName_);
}

std::string ScreenCapture::FileName() const {
    std::lock_guard lock(mutex_);
    return fileName_;
}

// Takes no lock; a smaller size copies only the first bytes, a larger one is clamped to the
// buffer.
void ScreenCapture::CopyPixels(void* buffer, uint64_t size) const {
    if (buffer == nullptr) return;
    std::memcpy(buffer, pixels_.data(), size_t(std::min<uint64_t>(size, kCaptureBytes)));
}

void ScreenCapture::QueueEvent(uint32_t output) {
    std::lock_guard lock(mutex_);
    // Each event is the pair {0, output}, 8 bytes.
    events_.push_back({0u, output});
}

bool ScreenCapture::PollEvent(void* buffer, uint32_t size) {
    std::lock_guard lock(mutex_);
    // On any failure the queue is left unchanged.
    if (events_.empty() || buffer == nullptr || size < kCaptureEventBytes) return false;
    std::memcpy(buffer, events_.front().data(), kCaptureEventBytes);
    events_.pop_front();
    return true;
}

}  // namespace qarnix
