// DD_DualProjCompositorDirect.
#include "rendering/compositor/dd_dual_proj_compositor_direct.h"

namespace qarnix {

// The render thread runs from construction onwards; RunFrame only waits on it.
DD_DualProjCompositorDirect::DD_DualProjCompositorDirect(const CompositorContext& context, float ipdMm) : DD_DualProjCompositor(context, ipdMm) {
    StartRenderThread(false);
}

// Stopped here, so the thread ends before this object is gone.
DD_DualProjCompositorDirect::~DD_DualProjCompositorDirect() { StopRenderThread(); }

void DD_DualProjCompositorDirect::RunFrame() { WaitForFinishedFrame(); }

}  // namespace qarnix
