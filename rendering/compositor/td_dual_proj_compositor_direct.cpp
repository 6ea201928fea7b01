// TD_DualProjCompositorDirect.
#include "rendering/compositor/td_dual_proj_compositor_direct.h"

namespace qarnix {

// False selects the dual-projection mode check. A failed start logs the error and leaves a
// compositor that never draws.
TD_DualProjCompositorDirect::TD_DualProjCompositorDirect(const CompositorContext& context, float ipdMm) : TD_DualProjCompositor(context, ipdMm) {
    StartRenderThread(false);
}

// The base destructor calls StopRenderThread again after this one.
TD_DualProjCompositorDirect::~TD_DualProjCompositorDirect() { StopRenderThread(); }

void TD_DualProjCompositorDirect::RunFrame() { WaitForFinishedFrame(); }

}  // namespace qarnix
