// Extended mode on the simulated headset displays: the panels driven as desktop monitors
// would be, through a swap chain per panel. Present queues the frame for the next vertical
// blank and returns, unless the desktop already holds kQueuedFrames frames not yet shown
// (a desktop swap chain lets the application run that far ahead), so that extended mode's
// frames reach the scan-out record like direct mode's.
#pragma once

#include <cstdint>

#include "framework/simulated_display_driver.h"
#include "rendering/vr_configuration.h"

namespace qarnix::bench {

class DesktopDisplaysStandIn : public VrConfiguration {
public:
    static constexpr uint32_t kQueuedFrames = 2;
    static constexpr uint32_t kBuffers = kQueuedFrames + 1;  // never drawn while queued or shown

    DesktopDisplaysStandIn(framework::Renderer& renderer, const DisplayConfiguration& displays,
                           framework::SimulatedDisplayDriver& driver);
    ~DesktopDisplaysStandIn() override;

    bool WaitForEvent(uint32_t, uint32_t, uint32_t) override { return true; }
    void Present(uint32_t displayIndex, uint32_t syncFlag, uint32_t bufferIndex) override;

    // The pose stamp of the frame the next presents show (the application's render pose).
    void SetFrameStamp(uint64_t stamp) { stamp_ = stamp; }

private:
    struct Panel {
        platform::DisplayHandle handle = 0;
        platform::SurfaceHandle surfaces[kBuffers] = {};
        uint32_t targets[kBuffers] = {};
        uint32_t next = 0;  // the buffer drawn next
        uint64_t presented = 0;
        platform::DisplayWaitable* vblank = nullptr;
    };
    uint64_t ShownSequence(uint32_t identifier) const;

    framework::SimulatedDisplayDriver& driver_;
    Panel panels_[2];
    uint64_t stamp_ = 0;
};

}  // namespace qarnix::bench
