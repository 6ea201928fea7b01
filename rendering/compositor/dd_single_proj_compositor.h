// DD_SingleProjCompositor: the single-projection layout on two display surfaces, one per eye, each drawn and presented on its own.
#pragma once

#include "rendering/compositor/vr_single_proj_compositor.h"

namespace qarnix {

class DD_SingleProjCompositor : public VRSingleProjCompositor {
protected:
    DD_SingleProjCompositor(const CompositorContext& context, float ipdMm) : VRSingleProjCompositor(context, ipdMm, false) {}
};

}  // namespace qarnix
