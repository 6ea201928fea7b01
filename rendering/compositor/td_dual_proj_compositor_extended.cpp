// TD_DualProjCompositorExtended.
#include "rendering/compositor/td_dual_proj_compositor_extended.h"

namespace qarnix {

// No render thread is started, so nothing is drawn until RunFrame is called.
TD_DualProjCompositorExtended::TD_DualProjCompositorExtended(const CompositorContext& context, float ipdMm) : TD_DualProjCompositor(context, ipdMm) {}

TD_DualProjCompositorExtended::~TD_DualProjCompositorExtended() = default;

// Draws and presents on the caller's thread, so pacing follows the application's calls.
void TD_DualProjCompositorExtended::RunFrame() { CompositeAndPresent(); }

}  // namespace qarnix
