// TD_SingleProjCompositorExtended: TD_SingleProjCompositor in extended mode: drawn and presented in RunFrame on the application's thread.
#pragma once

#include "rendering/compositor/td_single_proj_compositor.h"

namespace qarnix {

class TD_SingleProjCompositorExtended : public TD_SingleProjCompositor {
public:
    TD_SingleProjCompositorExtended(const CompositorContext& context, float ipdMm);
    ~TD_SingleProjCompositorExtended() override;
    void RunFrame() override;
};

}  // namespace qarnix
