// The common part of the display configurations: the surfaces by display index.
#include "rendering/vr_configuration.h"

#include "framework/renderer_types.h"

namespace qarnix {

VrConfiguration::VrConfiguration(framework::Renderer& renderer, const DisplayConfiguration& configuration,
                                 uint32_t mode)
    : renderer_(renderer), configuration_(configuration), mode_(mode) {}

VrConfiguration::~VrConfiguration() = default;

uint32_t VrConfiguration::RenderTarget(uint32_t displayIndex, uint32_t bufferIndex) const {
    auto it = surfaces_.find(displayIndex);
    if (it == surfaces_.end() || bufferIndex >= it->second.bufferCount) return framework::kInvalidId;
    return it->second.renderTargets[bufferIndex];
}

}  // namespace qarnix
