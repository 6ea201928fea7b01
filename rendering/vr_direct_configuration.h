// VrDirectConfiguration: the headset displays taken from the desktop through the display
// driver (platform/display_driver.h), each with two surfaces presented in turn, its present
// and periodic-frame-notification events, vertical-blank statistics and late-latch object.
#pragma once

#include <memory>

#include "platform/display_driver.h"
#include "rendering/vr_configuration.h"

namespace qarnix {

class VrDirectConfiguration : public VrConfiguration {
public:
    // Runs the set-up (every configured display acquired, surfaces created, events ready);
    // IsValid tells whether it succeeded. Failures are reported through the framework.
    VrDirectConfiguration(framework::Renderer& renderer, const DisplayConfiguration& configuration,
                          platform::DisplayDriver& driver);
    ~VrDirectConfiguration() override;  // releases the displays

    bool WaitForEvent(uint32_t kind, uint32_t displayIndex, uint32_t timeoutMs) override;
    // syncFlag 2 hands the device to the driver with the present.
    void Present(uint32_t displayIndex, uint32_t syncFlag, uint32_t bufferIndex) override;

    // Front-buffer rendering: rows [firstRow, endRow) (from the top, in scan-out order) of the
    // display's surface on screen are drawn by the draws queued so far, from the head pose stamped poseStamp. Call with the
    // renderer application's mutex held.
    bool MarkFrontBufferRows(uint32_t displayIndex, uint32_t firstRow, uint32_t endRow, uint64_t poseStamp);
    // lead: milliseconds before the vertical blank (timing value lead × 10000).
    bool UpdatePeriodicFrameNotification(uint32_t displayIndex, uint32_t lead);
    // Left and right displays; a display that is not set up reads as zero.
    bool GetStatistics(platform::VBlankStatistics* left, platform::VBlankStatistics* right);
    bool GetStatistics(uint32_t displayIndex, platform::VBlankStatistics* out);
    // Replaces the display's late-latch object (at most 32 buffers).
    bool CreateLateLatchObject(uint32_t displayIndex, const uint32_t* bufferSizes, uint32_t count);
    platform::LateLatchObject* GetLateLatchObject(uint32_t displayIndex);

    platform::DisplayDriver& Driver() { return driver_; }

private:
    struct DirectSurface {
        platform::DisplayHandle display = 0;
        platform::SurfaceHandle surfaces[2] = {0, 0};
        platform::DisplayWaitable* presentWaitable = nullptr;
        platform::DisplayWaitable* vblankWaitable = nullptr;
        platform::FrameNotificationHandle frameNotification = 0;
        platform::DisplayWaitable* frameNotificationEvent = nullptr;
        std::unique_ptr<platform::LateLatchObject> lateLatch;
    };
    bool SetUp();
    bool SetUpDisplay(uint32_t displayIndex, uint32_t identifier);
    DirectSurface* Find(uint32_t displayIndex);

    platform::DisplayDriver& driver_;
    std::map<uint32_t, DirectSurface> direct_;  // by display index
};

}  // namespace qarnix
