// TD_SingleProjCompositorDirect.
#include "rendering/compositor/td_single_proj_compositor_direct.h"

namespace qarnix {

// True selects the single-projection mode check. A failed start logs the error and leaves a
// compositor that never draws.
TD_SingleProjCompositorDirect::TD_SingleProjCompositorDirect(const CompositorContext& context, float ipdMm) : TD_SingleProjCompositor(context, ipdMm) {
    StartRenderThread(true);
}

// The base destructor calls StopRenderThread again after this one.
TD_SingleProjCompositorDirect::~TD_SingleProjCompositorDirect() { StopRenderThread(); }

void TD_SingleProjCompositorDirect::RunFrame() { WaitForFinishedFrame(); }

}  // namespace qarnix
