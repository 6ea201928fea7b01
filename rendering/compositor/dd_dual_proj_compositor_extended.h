// DD_DualProjCompositorExtended: DD_DualProjCompositor in extended mode: drawn and presented in RunFrame on the application's thread.
#pragma once

#include "rendering/compositor/dd_dual_proj_compositor.h"

namespace qarnix {

class DD_DualProjCompositorExtended : public DD_DualProjCompositor {
public:
    DD_DualProjCompositorExtended(const CompositorContext& context, float ipdMm);
    ~DD_DualProjCompositorExtended() override;
    void RunFrame() override;
};

}  // namespace qarnix
