// TD_SingleProjCompositorExtended.
#include "rendering/compositor/td_single_proj_compositor_extended.h"

namespace qarnix {

// No render thread is started, so frames are drawn only when RunFrame is called.
TD_SingleProjCompositorExtended::TD_SingleProjCompositorExtended(const CompositorContext& context, float ipdMm) : TD_SingleProjCompositor(context, ipdMm) {}

TD_SingleProjCompositorExtended::~TD_SingleProjCompositorExtended() = default;

// Composites and presents the latest frame on the calling thread, before returning.
void TD_SingleProjCompositorExtended::RunFrame() { CompositeAndPresent(); }

}  // namespace qarnix
