// The late scheduler: paces a direct compositor's render thread on the periodic frame
// notification of one display, as late before its vertical blank as the lead allows, and
// notices frames the application did not deliver in time.
#pragma once

#include <atomic>
#include <cstdint>

#include "rendering/frame_record.h"

namespace qarnix {

class VrDirectConfiguration;
class CompositorProfiler;

// What the scheduler needs of the frame resources.
class ScheduledFrames {
public:
    virtual ~ScheduledFrames() = default;
    // Gives back the frame taken last.
    virtual void ReleaseFrame() = 0;
    // Takes the latest complete frame (held until ReleaseFrame) and answers its index, which
    // changes with every frame the application completes.
    virtual uint32_t TakeLatestFrame(FrameRecord* frame) = 0;
};

class VrLateScheduler {
public:
    // Milliseconds before the vertical blank at which the notification wakes the compositor.
    static constexpr uint32_t kNotificationLeadMs = 3;
    static constexpr uint32_t kWaitTimeoutMs = 1000;

    // Stores floor(periodMs) and the display, and moves that display's notification to the lead.
    bool InitSchedule(double periodMs, uint32_t displayIndex, VrDirectConfiguration& configuration);
    // Waits for the display's notification, then swaps to the latest frame (its record in
    // *frame, its index in *index; either may be null). False when the wait timed out (the
    // frame is still swapped, so the compositor can go on).
    bool WaitForFrame(ScheduledFrames& frames, VrDirectConfiguration& configuration, FrameRecord* frame,
                      uint32_t* index, int32_t verboseLevel);
    void EndFrame(ScheduledFrames& frames);

    // Where missed client frames and the wait are reported; null for nowhere.
    void SetProfiler(CompositorProfiler* profiler) { profiler_ = profiler; }

    uint32_t PeriodMs() const { return periodMs_; }
    uint32_t DisplayIndex() const { return displayIndex_; }
    // What the profiler reads: frames the application missed, and the latest wait.
    uint64_t MissedClientFrames() const { return missedClientFrames_.load(); }
    double LastWaitDeltaMs() const { return lastWaitDeltaMs_.load(); }

private:
    uint32_t periodMs_ = 0;
    uint32_t displayIndex_ = 0;
    CompositorProfiler* profiler_ = nullptr;
    std::atomic<uint64_t> missedClientFrames_{0};
    std::atomic<double> lastWaitDeltaMs_{0.0};
};

}  // namespace qarnix
