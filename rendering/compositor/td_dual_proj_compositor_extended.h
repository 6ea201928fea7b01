// TD_DualProjCompositorExtended: TD_DualProjCompositor in extended mode: drawn and presented in RunFrame on the application's thread.
#pragma once

#include "rendering/compositor/td_dual_proj_compositor.h"

namespace qarnix {

class TD_DualProjCompositorExtended : public TD_DualProjCompositor {
public:
    TD_DualProjCompositorExtended(const CompositorContext& context, float ipdMm);
    ~TD_DualProjCompositorExtended() override;
    void RunFrame() override;
};

}  // namespace qarnix
