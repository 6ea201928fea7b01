// The simulated headset's display hardware: the built-in back end of the display-driver
// seam. Built like real hardware so every rendering test and the demo can stand on it:
// - one vertical-blank clock per display on the monotonic clock at the display's refresh
//   rate, the second display lagging the first by a configurable phase offset;
// - periodic frame notifications that fire a lead time before each vertical blank, vertical-
//   blank and present waitables (auto-reset events);
// - surfaces that are render targets of the device's renderer, double-buffered per display:
//   a present flips at the first vertical blank after the draws queued before it finished;
// - late-latch objects as persistently mapped uniform buffers;
// - a scan-out record (scanout_record.h) and, on request, copies of what was scanned out;
// - front-buffer rendering: rows drawn into the surface on screen are followed as the scan-out
//   passes them, band by band over the refresh period.
//
// Which displays exist comes from a description (SimulatedDisplaySpec): given directly, or
// read from the file QarnixSystem writes into the IPC directory (display_description.h)
// each time the displays are enumerated.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/image.h"
#include "framework/scanout_record.h"
#include "platform/display_driver.h"

namespace qarnix::framework {

struct SimulatedDisplaySpec {
    uint32_t id = 0;
    uint32_t width = 1440;
    uint32_t height = 2560;
    double refreshHz = 60.0;
    int64_t phaseOffsetNs = 0;  // this display's vertical blanks lag the common epoch by this much
};

// Driver operations whose result a test can force.
enum class DisplayOperation : uint32_t {
    SetLowLatencyHint,
    DeclareVrProcess,
    EnumerateDisplays,
    GetDisplayHandle,
    AcquireDisplay,
    CreateSurface,
    OpenSurfaceTexture,
    SetMode,
    Present,
    GetPresentWaitable,
    GetVBlankWaitable,
    QueryFrameNotificationSupport,  // kDisplayOk with "not supported" is FrameNotificationsUnsupported
    CreateFrameNotification,
    UpdateFrameNotification,
    GetVBlankStatistics,
    CreateLateLatchObject,
    Count
};

class SimulatedDisplayDriver : public platform::DisplayDriver {
public:
    using SpecSource = std::function<std::vector<SimulatedDisplaySpec>()>;

    // Displays from a fixed list.
    explicit SimulatedDisplayDriver(std::vector<SimulatedDisplaySpec> displays);
    // Displays from a source asked again at every enumeration (the description file).
    explicit SimulatedDisplayDriver(SpecSource source);
    ~SimulatedDisplayDriver() override;
    SimulatedDisplayDriver(const SimulatedDisplayDriver&) = delete;
    SimulatedDisplayDriver& operator=(const SimulatedDisplayDriver&) = delete;

    // --- The seam ---------------------------------------------------------------------------
    platform::DisplayStatus SetLowLatencyHint(platform::DisplayDevice* device, bool on) override;
    platform::DisplayStatus DeclareVrProcess(platform::DisplayDevice* device, uint32_t value) override;
    platform::DisplayStatus EnumerateDisplays(std::vector<uint32_t>* identifiers) override;
    platform::DisplayStatus GetDisplayHandle(uint32_t identifier, platform::DisplayHandle* out) override;
    platform::DisplayStatus AcquireDisplay(platform::DisplayDevice* device, platform::DisplayHandle display) override;
    platform::DisplayStatus ReleaseDisplay(platform::DisplayHandle display) override;
    bool WaitDisplaysReleased(uint32_t timeoutMs) override;
    platform::DisplayStatus CreateSurface(platform::DisplayDevice* device, platform::DisplayHandle display,
                                          const platform::DisplayMode& mode, platform::SurfaceHandle* out) override;
    platform::DisplayStatus OpenSurfaceTexture(platform::DisplayDevice* device, platform::SurfaceHandle surface,
                                               uint32_t* renderTarget) override;
    platform::DisplayStatus SetMode(platform::DisplayHandle display, const platform::DisplayMode& mode) override;
    platform::DisplayStatus Present(platform::DisplayHandle display, platform::SurfaceHandle surface,
                                    platform::DisplayDevice* device) override;
    platform::DisplayStatus GetPresentWaitable(platform::DisplayHandle display,
                                               platform::DisplayWaitable** out) override;
    platform::DisplayStatus GetVBlankWaitable(platform::DisplayHandle display, platform::DisplayWaitable** out) override;
    platform::DisplayStatus QueryFrameNotificationSupport(platform::DisplayHandle display, bool* supported) override;
    platform::DisplayStatus CreateFrameNotification(platform::DisplayHandle display, uint32_t timingValue,
                                                    platform::FrameNotificationHandle* out,
                                                    platform::DisplayWaitable** event) override;
    platform::DisplayStatus UpdateFrameNotification(platform::FrameNotificationHandle notification,
                                                    uint32_t timingValue) override;
    platform::DisplayStatus GetVBlankStatistics(platform::DisplayHandle display,
                                                platform::VBlankStatistics* out) override;
    platform::DisplayStatus CreateLateLatchObject(platform::DisplayDevice* device, platform::DisplayHandle display,
                                                  const uint32_t* bufferSizes, uint32_t count,
                                                  std::unique_ptr<platform::LateLatchObject>* out) override;
    // Starts following the display's scan-out band by band (ScanBand entries in the record).
    platform::DisplayStatus MarkFrontBufferRows(platform::DisplayHandle display, platform::DisplayDevice* device,
                                                uint32_t firstRow, uint32_t endRow, uint64_t poseStamp) override;

    // --- For tests, tools and benchmarks -----------------------------------------------------
    // The next calls of an operation answer `status` (kDisplayOk clears the fault).
    void InjectFault(DisplayOperation operation, platform::DisplayStatus status);
    // Frame notifications are reported as not supported (with a successful query).
    void SetFrameNotificationsUnsupported(bool unsupported);
    // A stopped display has no vertical blanks (its waits time out) until started again.
    // Started again, it shows the newest of the presents queued meanwhile first.
    void StopDisplay(uint32_t identifier);
    void StartDisplay(uint32_t identifier);

    // Every event since the display was acquired, oldest first (at most the last kRecordLimit).
    static constexpr size_t kRecordLimit = 65536;
    std::vector<ScanoutEntry> ScanoutRecord(uint32_t identifier) const;
    // Entries of all displays, in the order they happened.
    std::vector<ScanoutEntry> ScanoutRecord() const;
    // Keep a copy of the last `count` presented images per display, so that the image scanned
    // out at a vertical blank can be read back (0, the default, keeps none).
    void SetRetainedScanouts(uint32_t count);
    // The image the display showed after vertical blank `vblankCounter`, top row first;
    // false when nothing was shown then or its copy is no longer retained.
    bool ReadScanoutImage(uint32_t identifier, uint32_t vblankCounter, Image* out);
    bool WriteScanoutPng(uint32_t identifier, uint32_t vblankCounter, const std::string& path);
    // Bands of equal height the scan-out of a front-buffer display is followed in (at least 1;
    // kDefaultScanBands unless set). Match the compositor's bands to tell each one apart.
    static constexpr uint32_t kDefaultScanBands = 16;
    void SetScanBands(uint32_t count);
    // Presents of the display since it was acquired (the last present's sequence number).
    uint64_t PresentCount(uint32_t identifier) const;
    // Whether the process holds the display (acquired and not released).
    bool IsAcquired(uint32_t identifier) const;

    // Late-latch objects of a display hand over the pose stamp their latest Begin latched.
    void LatchedStamp(platform::DisplayHandle display, uint64_t stamp);

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace qarnix::framework
