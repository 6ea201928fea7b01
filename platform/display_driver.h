// The display-driver seam: how the runtime takes the headset's displays away from the
// desktop and drives them itself (direct mode). Exactly the operations the direct display
// configuration needs; the built-in back end is the simulated headset's display hardware
// (framework/simulated_display_driver.h).
//
// Units: times are counter ticks of platform/clock.h (nanoseconds of CLOCK_MONOTONIC).
// Periodic-frame-notification timing values are in 100 ns units: the notification fires
// that long before each vertical blank (30000 = 3 ms; the late scheduler's lead of 3 ms
// is written as 3 × 10000).
//
// Threads: every operation may be called from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace qarnix::framework {
class Renderer;
}

namespace qarnix::platform {

// Driver status codes: 0 success, negative values errors.
using DisplayStatus = int32_t;
inline constexpr DisplayStatus kDisplayOk = 0;
inline constexpr DisplayStatus kDisplayError = -1;
inline constexpr DisplayStatus kDisplayInvalidArgument = -5;
inline constexpr DisplayStatus kDisplayNotFound = -6;
inline constexpr DisplayStatus kDisplayNotSupported = -104;
// Acquiring a display this process already holds; callers treat it as success.
inline constexpr DisplayStatus kDisplayAlreadyAcquired = -208;

// The device the driver renders with: the renderer of the renderer application.
using DisplayDevice = framework::Renderer;

// Handles are non-zero while valid; 0 is none.
using DisplayHandle = uint64_t;
using SurfaceHandle = uint64_t;
using FrameNotificationHandle = uint64_t;

// How many periodic-frame-notification timing units make a millisecond.
inline constexpr uint32_t kFrameNotificationUnitsPerMs = 10000;
// Late-latch objects hold at most this many constant buffers.
inline constexpr uint32_t kMaxLateLatchBuffers = 32;

// VR-process declaration values.
inline constexpr uint32_t kVrProcessDeclare = 3;
inline constexpr uint32_t kVrProcessUndeclare = 0;

struct DisplayMode {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitsPerPixel = 32;
};

// Vertical-blank statistics of one display.
struct VBlankStatistics {
    float refreshRateHz = 0.0f;
    uint32_t counter = 0;            // vertical blanks since the display was started
    uint64_t lastVBlankTicks = 0;    // counter ticks of the latest vertical blank
    uint64_t lastPresentTicks = 0;   // counter ticks of the latest flip to a presented buffer
};

enum class WaitResult : uint32_t { Signaled = 0, Timeout = 1, Failed = 2 };

// An auto-reset event raised by the display hardware: a wait consumes one signal.
class DisplayWaitable {
public:
    virtual ~DisplayWaitable() = default;
    virtual WaitResult Wait(uint32_t timeoutMs) = 0;
};

// Constant buffers that the display hardware latches at the last moment: the CPU keeps
// updating them while a frame's draws are queued; the frame reads one consistent version,
// never a torn one.
class LateLatchObject {
public:
    virtual ~LateLatchObject() = default;
    // Writes bytes into buffer `slot` at `offset`; visible to frames that latch later.
    virtual DisplayStatus Update(const void* data, uint32_t offset, uint32_t size, uint32_t slot) = 0;
    // Starts the latch for the draws that follow on the calling (drawing) thread.
    virtual DisplayStatus Begin() = 0;
    // Binds buffer `slot`, as latched by Begin, to a uniform block of a renderer shader.
    virtual bool BindToShader(uint32_t shader, const char* blockName, uint32_t slot) = 0;
    // The time stamp of the data written by the following updates (the pose they came from),
    // carried into the scan-out record of the frame that latches them.
    virtual void SetSourceStamp(uint64_t stamp) = 0;
    virtual uint32_t BufferCount() const = 0;
    virtual uint32_t BufferSize(uint32_t slot) const = 0;
};

class DisplayDriver {
public:
    virtual ~DisplayDriver() = default;

    virtual DisplayStatus SetLowLatencyHint(DisplayDevice* device, bool on) = 0;
    // kVrProcessDeclare or kVrProcessUndeclare.
    virtual DisplayStatus DeclareVrProcess(DisplayDevice* device, uint32_t value) = 0;

    // The identifiers of the displays available for direct mode.
    virtual DisplayStatus EnumerateDisplays(std::vector<uint32_t>* identifiers) = 0;
    virtual DisplayStatus GetDisplayHandle(uint32_t identifier, DisplayHandle* out) = 0;
    virtual DisplayStatus AcquireDisplay(DisplayDevice* device, DisplayHandle display) = 0;
    // Gives a display back, with its surfaces, notifications and late-latch objects.
    virtual DisplayStatus ReleaseDisplay(DisplayHandle display) = 0;
    // True once no display of this process is held any more (waits up to timeoutMs).
    virtual bool WaitDisplaysReleased(uint32_t timeoutMs) = 0;

    virtual DisplayStatus CreateSurface(DisplayDevice* device, DisplayHandle display, const DisplayMode& mode,
                                        SurfaceHandle* out) = 0;
    // The surface as a render target of the device's renderer (a renderer texture id).
    virtual DisplayStatus OpenSurfaceTexture(DisplayDevice* device, SurfaceHandle surface,
                                             uint32_t* renderTarget) = 0;
    virtual DisplayStatus SetMode(DisplayHandle display, const DisplayMode& mode) = 0;
    // Queues a flip to the surface at the display's next vertical blank, after the draws
    // queued so far on the device have finished. The device may be null.
    virtual DisplayStatus Present(DisplayHandle display, SurfaceHandle surface, DisplayDevice* device) = 0;

    // Signalled when a presented surface has become the front buffer.
    virtual DisplayStatus GetPresentWaitable(DisplayHandle display, DisplayWaitable** out) = 0;
    // Signalled at every vertical blank.
    virtual DisplayStatus GetVBlankWaitable(DisplayHandle display, DisplayWaitable** out) = 0;

    virtual DisplayStatus QueryFrameNotificationSupport(DisplayHandle display, bool* supported) = 0;
    // timingValue: how long before each vertical blank the event fires, in 100 ns units.
    virtual DisplayStatus CreateFrameNotification(DisplayHandle display, uint32_t timingValue,
                                                  FrameNotificationHandle* out, DisplayWaitable** event) = 0;
    virtual DisplayStatus UpdateFrameNotification(FrameNotificationHandle notification, uint32_t timingValue) = 0;

    virtual DisplayStatus GetVBlankStatistics(DisplayHandle display, VBlankStatistics* out) = 0;

    // Front-buffer rendering: rows [firstRow, endRow) of the surface on screen (counted from the
    // top, the first row scanned out) are drawn by the draws queued so far on the device, from
    // the head pose stamped poseStamp. The hardware
    // scans whatever the memory holds, so a driver may ignore it; the simulated displays
    // record with it, band by band, whether the drawing was done before the scan-out came.
    virtual DisplayStatus MarkFrontBufferRows(DisplayHandle display, DisplayDevice* device, uint32_t firstRow,
                                              uint32_t endRow, uint64_t poseStamp) {
        (void)display, (void)device, (void)firstRow, (void)endRow, (void)poseStamp;
        return kDisplayOk;
    }

    // bufferSizes: count sizes in bytes (count at most kMaxLateLatchBuffers).
    virtual DisplayStatus CreateLateLatchObject(DisplayDevice* device, DisplayHandle display,
                                                const uint32_t* bufferSizes, uint32_t count,
                                                std::unique_ptr<LateLatchObject>* out) = 0;
};

}  // namespace qarnix::platform
