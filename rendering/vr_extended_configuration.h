// VrExtendedConfiguration: the headset displays as desktop displays, each covered by a
// borderless full-size window that shows a swap-chain render target.
//
// In extended mode a display identifier k names the k-th desktop display in the order the
// window system lists them (framework/desktop_displays.h: the X server's RandR monitors,
// as `xrandr --listmonitors` numbers them from 0 as k − 1; 0 is none). A display is used
// only when its desktop mode has exactly the configured width and height.
#pragma once

#include <memory>
#include <vector>

#include "rendering/vr_configuration.h"

namespace qarnix {

namespace framework {
class Window;
}

class VrExtendedConfiguration : public VrConfiguration {
public:
    VrExtendedConfiguration(framework::Renderer& renderer, const DisplayConfiguration& configuration);
    ~VrExtendedConfiguration() override;

    // Waiting is the swap chain's business here: returns true at once.
    bool WaitForEvent(uint32_t kind, uint32_t displayIndex, uint32_t timeoutMs) override;
    // Copies the display's swap-chain target into its window; syncFlag non-zero waits for vsync.
    void Present(uint32_t displayIndex, uint32_t syncFlag, uint32_t bufferIndex) override;

    // The window covering a display, null when it has none (for tests and tools).
    framework::Window* DisplayWindow(uint32_t displayIndex);

private:
    bool SetUp();
    std::map<uint32_t, std::unique_ptr<framework::Window>> windows_;  // by display index
};

}  // namespace qarnix
