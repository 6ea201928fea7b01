// VRSingleProjCompositor: the layout operations.
#include "rendering/compositor/vr_single_proj_compositor.h"

namespace qarnix {

// Qualified calls run this class's own versions, in a fixed order: the default render parameters
// are written first, then the projection quads are computed, and the eye table for the IPD is
// computed last.
VRSingleProjCompositor::VRSingleProjCompositor(const CompositorContext& context, float ipdMm, bool oneSurface)
    : VRRenderingCompositor(context, 1, oneSurface) {
    VRSingleProjCompositor::ResetRenderParameters();
    VRSingleProjCompositor::UpdateProjectionQuads();
    VRSingleProjCompositor::SetIpd(ipdMm);
}

void VRSingleProjCompositor::ResetRenderParameters() { WriteRenderParameters(kSingleProjectionDefaults); }

void VRSingleProjCompositor::UpdateProjectionQuads() { ComputeProjectionQuads(); }

void VRSingleProjCompositor::GetRecommendedRenderTargetSize(uint32_t view, uint32_t* width, uint32_t* height) {
    RecommendedSize(view, width, height);
}

void VRSingleProjCompositor::SetIpd(float ipdMm) { ComputeEyeTable(ipdMm); }

// A view is drawn through the preview path, with the same source and render target.
bool VRSingleProjCompositor::DrawView(uint32_t source, uint32_t renderTarget) { return DrawPreview(source, renderTarget); }

}  // namespace qarnix
