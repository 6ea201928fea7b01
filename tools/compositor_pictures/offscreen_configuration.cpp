// Offscreen surfaces for the extended compositors.
#include "tools/compositor_pictures/offscreen_configuration.h"

#include "framework/renderer.h"

namespace qarnix::tools {

// Creates one single-buffered render target of the display size for each nonzero identifier. It
// keeps going after a failed creation, but valid_ stays false from then on.
OffscreenConfiguration::OffscreenConfiguration(framework::Renderer& renderer, const DisplayConfiguration& displays)
    : VrConfiguration(renderer, displays, kDisplayModeExtended) {
    valid_ = true;
    for (uint32_t index = 0; index < kDisplayIndexCount; ++index) {
        if (displays.Identifier(index) == 0) continue;
        framework::TextureDesc desc;
        desc.width = displays.displayWidth;
        desc.height = displays.displayHeight;
        desc.renderTarget = true;
        Surface& surface = surfaces_[index];
        surface.identifier = displays.Identifier(index);
        surface.renderTargets[0] = renderer.CreateTexture(desc);
        surface.bufferCount = 1;
        valid_ = valid_ && surface.renderTargets[0] != framework::kInvalidId;
    }
}

// Removes the target of every surface created above, including one whose creation returned
// kInvalidId.
OffscreenConfiguration::~OffscreenConfiguration() {
    for (auto& [index, surface] : surfaces_) renderer_.RemoveTexture(surface.renderTargets[0]);
}

// Returns at once with success, because no display exists to wait for, so a frame never blocks
// here.
bool OffscreenConfiguration::WaitForEvent(uint32_t, uint32_t, uint32_t) { return true; }

// Nothing to show: the picture is read straight from the render target.
void OffscreenConfiguration::Present(uint32_t, uint32_t, uint32_t) {}

}  // namespace qarnix::tools
