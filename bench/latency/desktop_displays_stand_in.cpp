// The simulated panels as desktop monitors with swap chains.
#include "bench/latency/desktop_displays_stand_in.h"

#include "framework/renderer.h"

namespace qarnix::bench {

namespace {
// This is the timeout per vertical-blank wait; with at most 4 waits, Present blocks for up to
// about 4 s.
constexpr uint32_t kWaitMs = 1000;
}

// Each driver step is checked, and the first failure returns with valid_ left false. Displays
// already acquired are released by the destructor, which keys on a non-zero handle.
DesktopDisplaysStandIn::DesktopDisplaysStandIn(framework::Renderer& renderer, const DisplayConfiguration& displays,
                                               framework::SimulatedDisplayDriver& driver)
    : VrConfiguration(renderer, displays, kDisplayModeExtended), driver_(driver) {
    const platform::DisplayMode mode{displays.displayWidth, displays.displayHeight, 32};
    for (uint32_t index = 0; index < 2; ++index) {
        Panel& panel = panels_[index];
        const uint32_t identifier = displays.Identifier(index);
        if (driver_.GetDisplayHandle(identifier, &panel.handle) != platform::kDisplayOk ||
            driver_.AcquireDisplay(&renderer, panel.handle) != platform::kDisplayOk)
            return;
        // Every buffer gets both a surface, to present, and a texture, to draw into.
        for (uint32_t b = 0; b < kBuffers; ++b)
            if (driver_.CreateSurface(&renderer, panel.handle, mode, &panel.surfaces[b]) != platform::kDisplayOk ||
                driver_.OpenSurfaceTexture(&renderer, panel.surfaces[b], &panel.targets[b]) != platform::kDisplayOk)
                return;
        if (driver_.SetMode(panel.handle, mode) != platform::kDisplayOk ||
            driver_.GetVBlankWaitable(panel.handle, &panel.vblank) != platform::kDisplayOk)
            return;
        Surface& surface = surfaces_[index];
        surface.identifier = identifier;
        // Only one render target is exposed: the buffer to be drawn next, which Present moves on
        // after every frame.
        surface.renderTargets[0] = panel.targets[0];
        surface.bufferCount = 1;
    }
    valid_ = true;
}

DesktopDisplaysStandIn::~DesktopDisplaysStandIn() {
    for (const Panel& panel : panels_)
        if (panel.handle) driver_.ReleaseDisplay(panel.handle);
}

// Returns the present sequence of the last vertical blank in the record, or 0 before any.
uint64_t DesktopDisplaysStandIn::ShownSequence(uint32_t identifier) const {
    uint64_t shown = 0;
    for (const framework::ScanoutEntry& entry : driver_.ScanoutRecord(identifier))
        if (entry.kind == framework::ScanoutEventKind::VBlank) shown = entry.presentSequence;
    return shown;
}

void DesktopDisplaysStandIn::Present(uint32_t displayIndex, uint32_t syncFlag, uint32_t) {
    if (displayIndex > 1 || !valid_) return;
    Panel& panel = panels_[displayIndex];
    // The stamp is latched before the present, so the scan-out record carries the application's
    // pose stamp for this frame.
    driver_.LatchedStamp(panel.handle, stamp_);
    driver_.Present(panel.handle, panel.surfaces[panel.next], &renderer_);
    ++panel.presented;
    // The buffers cycle 0, 1, 2, 0.
    panel.next = (panel.next + 1) % kBuffers;
    surfaces_[displayIndex].renderTargets[0] = panel.targets[panel.next];
    if (syncFlag == 0) return;
    // Vertical sync: the application waits while the desktop holds as many frames as it takes.
    const uint32_t identifier = surfaces_[displayIndex].identifier;
    // With 5 frames presented and 3 shown, 2 are queued, so Present waits for a vertical blank. It
    // waits at most 4 times, and stops early if a wait is not signalled.
    for (int waits = 0; panel.presented - ShownSequence(identifier) >= kQueuedFrames && waits < 4; ++waits)
        if (panel.vblank->Wait(kWaitMs) != platform::WaitResult::Signaled) break;
}

}  // namespace qarnix::bench
