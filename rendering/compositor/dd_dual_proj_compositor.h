// DD_DualProjCompositor: the dual-projection layout on two display surfaces, one per eye, each drawn and presented on its own.
#pragma once

#include "rendering/compositor/vr_dual_proj_compositor.h"

namespace qarnix {

class DD_DualProjCompositor : public VRDualProjCompositor {
protected:
    DD_DualProjCompositor(const CompositorContext& context, float ipdMm) : VRDualProjCompositor(context, ipdMm, false) {}
};

}  // namespace qarnix
