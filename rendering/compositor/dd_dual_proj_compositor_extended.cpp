// DD_DualProjCompositorExtended.
#include "rendering/compositor/dd_dual_proj_compositor_extended.h"

namespace qarnix {

DD_DualProjCompositorExtended::DD_DualProjCompositorExtended(const CompositorContext& context, float ipdMm) : DD_DualProjCompositor(context, ipdMm) {}

DD_DualProjCompositorExtended::~DD_DualProjCompositorExtended() = default;

// Draws and presents on the caller's thread within each RunFrame. No render thread is started, so
// the destructor has nothing to stop.
void DD_DualProjCompositorExtended::RunFrame() { CompositeAndPresent(); }

}  // namespace qarnix
