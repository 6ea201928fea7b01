// VrConfiguration: what a compositor draws into and presents, for one display mode.
#pragma once

#include <cstdint>
#include <map>

#include "rendering/display_configuration.h"

namespace qarnix {

namespace framework {
class Renderer;
}

// WaitForEvent kinds.
inline constexpr uint32_t kDisplayEventFrameNotification = 0;
inline constexpr uint32_t kDisplayEventPresent = 1;

class VrConfiguration {
public:
    // A display's surfaces: two buffers in direct mode, one (the swap chain's) in extended mode.
    struct Surface {
        uint32_t identifier = 0;
        uint32_t renderTargets[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
        uint32_t bufferCount = 0;
    };

    VrConfiguration(framework::Renderer& renderer, const DisplayConfiguration& configuration, uint32_t mode);
    virtual ~VrConfiguration();
    VrConfiguration(const VrConfiguration&) = delete;
    VrConfiguration& operator=(const VrConfiguration&) = delete;

    // Blocks until the display's event of that kind, at most timeoutMs; false on time-out.
    virtual bool WaitForEvent(uint32_t kind, uint32_t displayIndex, uint32_t timeoutMs) = 0;
    // Shows the display's buffer (extended mode: the swap chain, syncFlag non-zero = vsync).
    virtual void Present(uint32_t displayIndex, uint32_t syncFlag, uint32_t bufferIndex) = 0;
    virtual bool IsValid() const { return valid_; }

    uint32_t Mode() const { return mode_; }
    bool IsDirect() const { return mode_ == kDisplayModeDirect; }
    const DisplayConfiguration& Configuration() const { return configuration_; }
    bool HasSurface(uint32_t displayIndex) const { return surfaces_.count(displayIndex) != 0; }
    // The renderer render target of a display's buffer; all ones when there is none.
    uint32_t RenderTarget(uint32_t displayIndex, uint32_t bufferIndex) const;
    const std::map<uint32_t, Surface>& Surfaces() const { return surfaces_; }

protected:
    framework::Renderer& renderer_;
    DisplayConfiguration configuration_;
    uint32_t mode_;
    std::map<uint32_t, Surface> surfaces_;  // by display index
    bool valid_ = false;
};

}  // namespace qarnix
