// Internal state of the simulated display driver, shared by its simulated_display_*.cpp files.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/gpu_fence.h"
#include "framework/simulated_display_driver.h"

namespace qarnix::framework {

// An auto-reset event: a signal is kept until one wait consumes it.
class SimulatedEvent : public platform::DisplayWaitable {
public:
    platform::WaitResult Wait(uint32_t timeoutMs) override;
    void Signal();
    void Reset();

private:
    std::mutex mutex_;
    std::condition_variable signaled_;
    bool set_ = false;
};

struct SimulatedPresent {
    int32_t buffer = -1;
    uint64_t sequence = 0;
    uint64_t latchedPoseStamp = 0;
};

// Rows of the front buffer drawn by the draws before a fence value.
struct SimulatedRowsDrawn {
    uint32_t firstRow = 0;
    uint32_t endRow = 0;
    uint64_t poseStamp = 0;
    uint64_t fenceValue = 0;
};

struct RetainedScanout {
    uint64_t sequence = 0;
    uint32_t texture = 0;
};

// One display. Display objects live as long as the driver, so the waitables handed out
// stay valid even after a release.
struct SimulatedDisplay {
    SimulatedDisplaySpec spec;
    bool present = false;   // in the latest description
    bool acquired = false;
    bool stopped = false;
    bool modeSet = false;
    platform::DisplayMode mode;
    Renderer* device = nullptr;
    std::vector<uint32_t> surfaceTextures;   // renderer render targets, by buffer index
    std::vector<platform::SurfaceHandle> surfaceHandles;

    // Vertical-blank clock.
    int64_t periodNs = 0;
    int64_t nextVBlankNs = 0;         // 0 while not ticking
    bool notificationDue = false;     // the notification for nextVBlankNs has not fired yet
    uint32_t counter = 0;
    int64_t lastVBlankNs = 0;
    int64_t lastFlipNs = 0;

    // Frame notifications.
    bool notificationCreated = false;
    int64_t notificationLeadNs = 0;

    // Flips.
    std::unique_ptr<GpuFence> fence;  // raised after the draws before each present
    uint64_t presentSequence = 0;
    std::deque<SimulatedPresent> pending;
    SimulatedPresent front;
    uint64_t latchedStampForNextPresent = 0;

    SimulatedEvent presentEvent;
    SimulatedEvent vblankEvent;
    SimulatedEvent notificationEvent;

    std::deque<ScanoutEntry> record;
    std::deque<RetainedScanout> retained;

    // Front-buffer rendering: once rows are marked, the scan-out is followed band by band.
    bool scanBands = false;
    std::unique_ptr<GpuFence> rowsFence;  // raised after the draws of each marked band
    uint64_t rowsSequence = 0;
    std::deque<SimulatedRowsDrawn> rowsPending;
    std::vector<uint64_t> rowStamp;      // per row: pose stamp of what it holds
    std::vector<int64_t> rowDrawnNs;     // per row: when its latest drawing was seen done
    std::vector<int64_t> bandScannedNs;  // per scan band: when the scan-out last passed it
    uint32_t nextBand = 0;               // the scan band the scan-out reaches next
    int64_t nextBandNs = 0;              // when (0: not before the next vertical blank)
};

struct SimulatedDisplayDriver::State {
    std::mutex mutex;  // everything below; never held while taking a renderer mutex... see notes
    std::condition_variable wake;
    bool quit = false;
    int64_t epochNs = 0;
    SpecSource source;
    std::map<uint32_t, std::unique_ptr<SimulatedDisplay>> displays;  // by identifier
    std::vector<ScanoutEntry> allEvents;  // every display's record, in order (bounded)
    platform::DisplayStatus faults[static_cast<size_t>(DisplayOperation::Count)] = {};
    bool notificationsUnsupported = false;
    uint32_t retainedScanouts = 0;
    uint32_t scanBands = kDefaultScanBands;
    std::thread clock;

    platform::DisplayStatus Fault(DisplayOperation operation) const {
        return faults[static_cast<size_t>(operation)];
    }
    SimulatedDisplay* FindLocked(platform::DisplayHandle handle);
    SimulatedDisplay* FindSurfaceLocked(platform::SurfaceHandle surface, int32_t* buffer);
    void RefreshLocked();
    void Record(SimulatedDisplay& display, const ScanoutEntry& entry);
    void StartTickingLocked(SimulatedDisplay& display, int64_t nowNs);
    void RunClock();
    void VBlankLocked(SimulatedDisplay& display, int64_t timeNs);
    void NotifyLocked(SimulatedDisplay& display, int64_t timeNs);
    // Front-buffer displays: the scan-out reaching the next band of rows.
    void ScanBandLocked(SimulatedDisplay& display, int64_t timeNs);
    void ResolveRowsLocked(SimulatedDisplay& display, int64_t timeNs);
    uint32_t HeightLocked(const SimulatedDisplay& display) const;
};

// Handles: display = identifier | kDisplayTag; surface = identifier << 8 | buffer + 1, tagged.
inline constexpr uint64_t kDisplayTag = 1ull << 40;
inline constexpr uint64_t kSurfaceTag = 1ull << 41;
inline platform::DisplayHandle DisplayHandleOf(uint32_t identifier) { return kDisplayTag | identifier; }
inline platform::SurfaceHandle SurfaceHandleOf(uint32_t identifier, uint32_t buffer) {
    return kSurfaceTag | (static_cast<uint64_t>(identifier) << 8) | (buffer + 1);
}

}  // namespace qarnix::framework
