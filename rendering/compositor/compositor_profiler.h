// The compositor side of the profiler, as the compositors call it: frame begin and end, the
// numbered markers, the vertical-blank times, the missed vertical blanks and the frame
// interval, and the late scheduler's wait and missed client frames. The rendering service
// connects it to the profiling service (ProfilingServiceLink); null means none.
#pragma once

#include <cstdint>

namespace qarnix {

// Compositor marker numbers.
inline constexpr uint32_t kMarkerCompositorFrameStart = 2;
inline constexpr uint32_t kMarkerCompositorFrameDone = 3;
inline constexpr uint32_t kMarkerLeftVBlank = 5;   // value: the left display's last vertical blank
inline constexpr uint32_t kMarkerRightVBlank = 6;  // value: the right display's
inline constexpr uint32_t kMarkerOverlaysBegin = 9;
inline constexpr uint32_t kMarkerOverlaysEnd = 10;
inline constexpr uint32_t kMarkerFirstDisplayDrawn = 11;
inline constexpr uint32_t kMarkerSecondDisplayDrawn = 12;

class CompositorProfiler {
public:
    virtual ~CompositorProfiler() = default;
    virtual void BeginCompositorFrame() = 0;
    virtual void RecordCompositorTimestamp(uint32_t marker) = 0;
    virtual void SetCompositorValue(uint32_t marker, uint64_t value) = 0;
    virtual void SetWarpMiss(uint32_t missedVBlanks) = 0;
    // The late scheduler's: how long it waited for the notification (ms), and a frame the
    // application did not deliver in time.
    virtual void SetLateSchedulingInterval(double waitMs) = 0;
    virtual void SetAppMiss(int32_t missedFrames) = 0;
    virtual void SetFrameInterval(double periodMs) = 0;
    virtual void EndCompositorFrame() = 0;
};

}  // namespace qarnix
