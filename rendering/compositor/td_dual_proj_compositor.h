// TD_DualProjCompositor: the dual-projection layout on one display surface carrying both eyes side by side, drawn in one instanced pass.
#pragma once

#include "rendering/compositor/vr_dual_proj_compositor.h"

namespace qarnix {

class TD_DualProjCompositor : public VRDualProjCompositor {
protected:
    TD_DualProjCompositor(const CompositorContext& context, float ipdMm) : VRDualProjCompositor(context, ipdMm, true) {}
};

}  // namespace qarnix
