// The compositor choice table.
#include "rendering/compositor_choice.h"

#include "rendering/compositor/dd_dual_proj_compositor_beam_racing.h"
#include "rendering/compositor/dd_dual_proj_compositor_direct.h"
#include "rendering/compositor/dd_dual_proj_compositor_extended.h"
#include "rendering/compositor/dd_single_proj_compositor_direct.h"
#include "rendering/compositor/dd_single_proj_compositor_extended.h"
#include "rendering/compositor/td_dual_proj_compositor_direct.h"
#include "rendering/compositor/td_dual_proj_compositor_extended.h"
#include "rendering/compositor/td_single_proj_compositor_direct.h"
#include "rendering/compositor/td_single_proj_compositor_extended.h"
#include "rendering/vr_renderer_app.h"
#include "rendering/vr_rendering_compositor.h"

namespace qarnix {

namespace {

// These match kDisplayModeExtended and kDisplayModeDirect in display_configuration.h, so a change
// to either pair must be made in both.
constexpr uint32_t kModeExtended = 1;
constexpr uint32_t kModeDirect = 2;

}  // namespace

// For example, direct mode (2) with two projection planes, two surfaces and front-buffer rendering
// on gives DD_DualProjCompositorBeamRacing. frontBufferRendering is read only on that direct,
// dual, two-surface path.
CompositorKind ChooseCompositor(uint32_t displayMode, bool singleProjection, bool singleSurface,
                                bool frontBufferRendering) {
    using K = CompositorKind;
    if (displayMode == kModeDirect) {
        // A single projection in direct mode ignores front-buffer rendering; the surface count
        // alone picks TD or DD.
        if (singleProjection) return singleSurface ? K::TD_SingleProjCompositorDirect : K::DD_SingleProjCompositorDirect;
        if (singleSurface) return K::TD_DualProjCompositorDirect;
        return frontBufferRendering ? K::DD_DualProjCompositorBeamRacing : K::DD_DualProjCompositorDirect;
    }
    if (displayMode == kModeExtended) {
        if (singleProjection)
            return singleSurface ? K::TD_SingleProjCompositorExtended : K::DD_SingleProjCompositorExtended;
        // Extended mode never consults frontBufferRendering, so extended mode has no beam-racing
        // kind.
        return singleSurface ? K::TD_DualProjCompositorExtended : K::DD_DualProjCompositorExtended;
    }
    // Any other mode, including 0 before set-up, selects no compositor.
    return K::None;
}

namespace {

// The panels of the set-up: the single surface carries both eyes side by side.
CompositorContext ContextOf(VRRendererApp& app, const CompositorLinks& links) {
    const DisplayConfiguration& displays = app.GetDisplayConfiguration();
    // Any non-zero single-surface identifier counts as one surface, whatever the left and right
    // identifiers hold.
    const bool oneSurface = displays.singleSurfaceDisplayId != 0;
    CompositorContext context;
    context.renderer = app.GetRenderer();
    context.configuration = app.Configuration();
    // With one surface, each eye gets half the width, by integer division. For example, 3840
    // becomes 1920 per eye, and 3841 also becomes 1920, so the odd column is dropped.
    context.displaySpecs = {oneSurface ? displays.displayWidth / 2 : displays.displayWidth, displays.displayHeight,
                            displays.refreshRateHz};
    context.profiler = links.profiler;
    context.headPose = links.headPose;
    return context;
}

}  // namespace

std::unique_ptr<VRRenderingCompositor> MakeCompositor(CompositorKind kind, const BeamRacingSettings& beamRacing,
                                                      float ipdMm, VRRendererApp& app,
                                                      const CompositorLinks& links) {
    // The context is built once per call from the application's current display configuration, so
    // a compositor made before the displays change keeps the old sizes.
    const CompositorContext context = ContextOf(app, links);
    using K = CompositorKind;
    switch (kind) {
    case K::DD_SingleProjCompositorDirect: return std::make_unique<DD_SingleProjCompositorDirect>(context, ipdMm);
    case K::TD_SingleProjCompositorDirect: return std::make_unique<TD_SingleProjCompositorDirect>(context, ipdMm);
    // Only the beam-racing kind receives the beam-racing settings; every other kind ignores them.
    case K::DD_DualProjCompositorBeamRacing:
        return std::make_unique<DD_DualProjCompositorBeamRacing>(context, ipdMm, beamRacing);
    case K::DD_DualProjCompositorDirect: return std::make_unique<DD_DualProjCompositorDirect>(context, ipdMm);
    case K::TD_DualProjCompositorDirect: return std::make_unique<TD_DualProjCompositorDirect>(context, ipdMm);
    case K::DD_SingleProjCompositorExtended: return std::make_unique<DD_SingleProjCompositorExtended>(context, ipdMm);
    case K::TD_SingleProjCompositorExtended: return std::make_unique<TD_SingleProjCompositorExtended>(context, ipdMm);
    case K::DD_DualProjCompositorExtended: return std::make_unique<DD_DualProjCompositorExtended>(context, ipdMm);
    case K::TD_DualProjCompositorExtended: return std::make_unique<TD_DualProjCompositorExtended>(context, ipdMm);
    // CompositorKind::None, and any value outside the listed kinds, returns nullptr, which the
    // caller must check before use.
    default: return nullptr;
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
    // This is reached only for a value outside the enumerators, such as an integer cast to
    // CompositorKind.
    return "none";
}

}  // namespace qarnix
