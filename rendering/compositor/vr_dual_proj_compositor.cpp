// VRDualProjCompositor: the layout operations.
#include "rendering/compositor/vr_dual_proj_compositor.h"

namespace qarnix {

// Passes two planes per eye to the base. The steps below run in order: the quads and the eye table
// are computed from the parameters that were just reset.
VRDualProjCompositor::VRDualProjCompositor(const CompositorContext& context, float ipdMm, bool oneSurface)
    : VRRenderingCompositor(context, 2, oneSurface) {
    // These calls are qualified, so this class's versions run explicitly while the object is still
    // being constructed.
    VRDualProjCompositor::ResetRenderParameters();
    VRDualProjCompositor::UpdateProjectionQuads();
    VRDualProjCompositor::SetIpd(ipdMm);
}

void VRDualProjCompositor::ResetRenderParameters() { WriteRenderParameters(kDualProjectionDefaults); }

void VRDualProjCompositor::UpdateProjectionQuads() { ComputeProjectionQuads(); }

void VRDualProjCompositor::GetRecommendedRenderTargetSize(uint32_t view, uint32_t* width, uint32_t* height) {
    RecommendedSize(view, width, height);
}

void VRDualProjCompositor::SetIpd(float ipdMm) { ComputeEyeTable(ipdMm); }

// The shared preview shows only the front planes, whatever the layout.
bool VRDualProjCompositor::DrawView(uint32_t source, uint32_t renderTarget) { return DrawPreview(source, renderTarget); }

}  // namespace qarnix
