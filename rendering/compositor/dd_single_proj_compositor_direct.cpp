// DD_SingleProjCompositorDirect.
#include "rendering/compositor/dd_single_proj_compositor_direct.h"

namespace qarnix {

DD_SingleProjCompositorDirect::DD_SingleProjCompositorDirect(const CompositorContext& context, float ipdMm) : DD_SingleProjCompositor(context, ipdMm) {
    // Same as the dual-projection direct compositor except that true is passed. The thread runs
    // from here until the destructor stops it.
    StartRenderThread(true);
}

DD_SingleProjCompositorDirect::~DD_SingleProjCompositorDirect() { StopRenderThread(); }

void DD_SingleProjCompositorDirect::RunFrame() { WaitForFinishedFrame(); }

}  // namespace qarnix
