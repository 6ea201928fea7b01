// A display configuration of extended mode whose displays are offscreen render targets of
// the panel size: what an extended compositor draws, without a desktop to show it on.
#pragma once

#include "rendering/vr_configuration.h"

namespace qarnix::tools {

class OffscreenConfiguration : public VrConfiguration {
public:
    OffscreenConfiguration(framework::Renderer& renderer, const DisplayConfiguration& displays);
    ~OffscreenConfiguration() override;
    bool WaitForEvent(uint32_t kind, uint32_t displayIndex, uint32_t timeoutMs) override;
    void Present(uint32_t displayIndex, uint32_t syncFlag, uint32_t bufferIndex) override;
};

}  // namespace qarnix::tools
