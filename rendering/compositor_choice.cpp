// The compositor choice table.
#include "rendering/compositor_choice.h"

#include "rendering/vr_rendering_compositor.h"

namespace qarnix {

namespace {

constexpr uint32_t kModeExtended = 1;
constexpr uint32_t kModeDirect = 2;

}  // namespace

CompositorKind ChooseCompositor(uint32_t displayMode, bool singleProjection, bool singleSurface,
                                bool frontBufferRendering) {
    using K = CompositorKind;
    if (displayMode == kModeDirect) {
        if (singleProjection) return singleSurface ? K::TD_SingleProjCompositorDirect : K::DD_SingleProjCompositorDirect;
        if (singleSurface) return K::TD_DualProjCompositorDirect;
        return frontBufferRendering ? K::DD_DualProjCompositorBeamRacing : K::DD_DualProjCompositorDirect;
    }
    if (displayMode == kModeExtended) {
        if (singleProjection)
            return singleSurface ? K::TD_SingleProjCompositorExtended : K::DD_SingleProjCompositorExtended;
        return singleSurface ? K::TD_DualProjCompositorExtended : K::DD_DualProjCompositorExtended;
    }
    return K::None;
}

std::unique_ptr<VRRenderingCompositor> MakeCompositor(CompositorKind kind, const BeamRacingSettings& beamRacing,
                                                      float ipdMm, VRRendererApp& app) {
    (void)beamRacing;
    (void)ipdMm;
    (void)app;
    switch (kind) {
    default: return nullptr;  // the family's classes join here as they are built
    }
}

const char* CompositorName(CompositorKind kind) {
    switch (kind) {
    case CompositorKind::None: return "none";
    case CompositorKind::DD_SingleProjCompositorDirect: return "DD_SingleProjCompositorDirect";
    case CompositorKind::TD_SingleProjCompositorDirect: return "TD_SingleProjCompositorDirect";
    case CompositorKind::DD_DualProjCompositorBeamRacing: return "DD_DualProjCompositorBeamRacing";
    case CompositorKind::DD_DualProjCompositorDirect: return "DD_DualProjCompositorDirect";
    case CompositorKind::TD_DualProjCompositorDirect: return "TD_DualProjCompositorDirect";
    case CompositorKind::DD_SingleProjCompositorExtended: return "DD_SingleProjCompositorExtended";
    case CompositorKind::TD_SingleProjCompositorExtended: return "TD_SingleProjCompositorExtended";
    case CompositorKind::DD_DualProjCompositorExtended: return "DD_DualProjCompositorExtended";
    case CompositorKind::TD_DualProjCompositorExtended: return "TD_DualProjCompositorExtended";
    }
    return "none";
}

}  // namespace qarnix
