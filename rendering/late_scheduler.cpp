// Late scheduling of the direct compositor's frames.
#include "rendering/late_scheduler.h"

#include <atomic>
#include <cmath>

#include "core/log.h"
#include "platform/clock.h"
#include "rendering/compositor/compositor_profiler.h"
#include "rendering/vr_configuration.h"
#include "rendering/vr_direct_configuration.h"

namespace qarnix {

namespace {
constexpr const char* kCategory = "Late Scheduler";
constexpr const char* kLogMissedFrame = "!!Client missed frame!!";
constexpr const char* kLogWaitDelta = "waitDelta %.3f";
constexpr int32_t kVerboseMissedFrames = 1;
constexpr int32_t kVerboseWaitDelta = 2;
constexpr double kNsPerMs = 1e6;
constexpr uint32_t kNoFrame = 0xFFFFFFFFu;

// The frame index taken last: one per process, touched only by the render thread.
std::atomic<uint32_t> g_lastFrameIndex{kNoFrame};
}  // namespace

bool VrLateScheduler::InitSchedule(double periodMs, uint32_t displayIndex, VrDirectConfiguration& configuration) {
    // Truncated to whole milliseconds, for example 16.67 becomes 16.
    periodMs_ = static_cast<uint32_t>(std::floor(periodMs));
    displayIndex_ = displayIndex;
    return configuration.UpdatePeriodicFrameNotification(displayIndex, kNotificationLeadMs);
}

bool VrLateScheduler::WaitForFrame(ScheduledFrames& frames, VrDirectConfiguration& configuration, FrameRecord* frame,
                                   uint32_t* frameIndex, int32_t verboseLevel) {
    const int64_t t0 = platform::CounterNow();
    const bool notified = configuration.WaitForEvent(kDisplayEventFrameNotification, displayIndex_, kWaitTimeoutMs);
    // Measured whether or not the notification came, so a timeout also reports its wait of about
    // kWaitTimeoutMs.
    const double waitDeltaMs = static_cast<double>(platform::CounterNow() - t0) / kNsPerMs;
    // The previous frame is released before the latest is taken, including after a timeout.
    frames.ReleaseFrame();
    const uint32_t index = frames.TakeLatestFrame(frame);
    if (frameIndex) *frameIndex = index;
    // An unchanged index means the application completed no frame since the last wait. The same
    // frame is shown again and counted once per wait.
    if (index == g_lastFrameIndex.load()) {
        missedClientFrames_.fetch_add(1);
        if (profiler_) profiler_->SetAppMiss(1);
        if (verboseLevel >= kVerboseMissedFrames) SdkLog(kCategory, LogLevel_Info, "%s", kLogMissedFrame);
    }
    g_lastFrameIndex.store(index);
    if (verboseLevel >= kVerboseWaitDelta) SdkLog(kCategory, LogLevel_Info, kLogWaitDelta, waitDeltaMs);
    lastWaitDeltaMs_.store(waitDeltaMs);
    if (profiler_) profiler_->SetLateSchedulingInterval(waitDeltaMs);
    return notified;
}

void VrLateScheduler::EndFrame(ScheduledFrames& frames) { frames.ReleaseFrame(); }

}  // namespace qarnix
