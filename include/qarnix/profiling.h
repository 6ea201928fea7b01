// IVRPerformanceProfiling: frame timings of the application and the compositor, kept for
// the last 3600 frames of each and written as a CSV profile on request.
#pragma once

#include <cstdint>

#include "qarnix/qarnix_api.h"

namespace qarnix {

// Entries of the array GetFrameData fills: client values 0-5, the two GPU base values,
// client values 6-9, then compositor values 0-12.
inline constexpr uint32_t kFrameDataSize = 25;

// Client values the application records on its frame (RecordTimestamp takes 0-5 from the
// performance counter, SetTimestamp 0-9 from the caller). 0 and 1 are the frame's begin and
// end; the profile reads 3 as the frame's CPU completion and 7 (a GPU timestamp of the
// application's own, e.g. a GL_TIMESTAMP query at the end of its rendering) as its GPU completion.
inline constexpr uint32_t kClientValueCount = 10;
inline constexpr uint32_t kCompositorValueCount = 13;

// Each call is safe to make while profiling is disabled: it then does nothing (or reads).
// The client side is meant for one application thread; readers may run on any thread.
class IVRPerformanceProfiling {
public:
    // Switches profiling on (returns true) or off (returns false).
    virtual bool ToggleProfiling() = 0;
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    // Markers 0-5 take the performance counter; higher markers are refused with a warning.
    virtual void RecordTimestamp(int32_t marker) = 0;
    virtual void SetTimestamp(uint32_t marker, uint64_t value) = 0;
    // Values of the last ended frame; 0 for a marker out of range.
    virtual uint64_t GetClientValue(uint32_t marker) = 0;
    virtual uint64_t GetCompositorValue(uint32_t marker) = 0;
    // Ticks per second; 0 (with a warning) until a value of that clock was recorded.
    virtual uint64_t GetCpuFrequency() = 0;
    virtual uint64_t GetGpuFrequency() = 0;
    // Fills kFrameDataSize entries once a frame has ended and returns `data`. Waits at most
    // about 100 ms for a first frame; without one the entries hold zeros.
    virtual uint64_t* GetFrameData(uint64_t* data) = 0;
    // True while the headset's displays are driven in direct mode.
    virtual bool IsAswActive() = 0;
    // Writes "ProfileData_<local time>.csv" into the current directory.
    virtual void WriteProfile() = 0;

protected:
    // Owned by the runtime, released by VR_Shutdown: not deletable through the interface.
    ~IVRPerformanceProfiling() = default;
};

}  // namespace qarnix
