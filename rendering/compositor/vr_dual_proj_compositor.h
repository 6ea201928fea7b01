// VRDualProjCompositor: the layout with two projection planes per eye, front and side (views 0 to 3): its render parameters, projection quads, eye table,
// recommended sizes and preview.
#pragma once

#include "rendering/compositor/vr_rendering_compositor.h"

namespace qarnix {

class VRDualProjCompositor : public VRRenderingCompositor {
public:
    void ResetRenderParameters() override;
    void UpdateProjectionQuads() override;
    void GetRecommendedRenderTargetSize(uint32_t view, uint32_t* width, uint32_t* height) override;
    void SetIpd(float ipdMm) override;
    bool DrawView(uint32_t source, uint32_t renderTarget) override;

protected:
    // Writes the layout's defaults, the quads and the eye table for the IPD.
    VRDualProjCompositor(const CompositorContext& context, float ipdMm, bool oneSurface);
};

}  // namespace qarnix
