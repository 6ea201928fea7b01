// TD_SingleProjCompositor: the single-projection layout on one display surface carrying both eyes side by side, drawn in one instanced pass.
#pragma once

#include "rendering/compositor/vr_single_proj_compositor.h"

namespace qarnix {

class TD_SingleProjCompositor : public VRSingleProjCompositor {
protected:
    TD_SingleProjCompositor(const CompositorContext& context, float ipdMm) : VRSingleProjCompositor(context, ipdMm, true) {}
};

}  // namespace qarnix
