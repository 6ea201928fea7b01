// DD_SingleProjCompositorExtended.
#include "rendering/compositor/dd_single_proj_compositor_extended.h"

namespace qarnix {

// No thread is started. Each RunFrame composites and presents on the calling thread, so
// destruction needs no stop.
DD_SingleProjCompositorExtended::DD_SingleProjCompositorExtended(const CompositorContext& context, float ipdMm) : DD_SingleProjCompositor(context, ipdMm) {}

DD_SingleProjCompositorExtended::~DD_SingleProjCompositorExtended() = default;

void DD_SingleProjCompositorExtended::RunFrame() { CompositeAndPresent(); }

}  // namespace qarnix
