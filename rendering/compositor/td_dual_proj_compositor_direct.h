// TD_DualProjCompositorDirect: TD_DualProjCompositor in direct mode: its own render thread, paced by the displays.
#pragma once

#include "rendering/compositor/td_dual_proj_compositor.h"

namespace qarnix {

class TD_DualProjCompositorDirect : public TD_DualProjCompositor {
public:
    TD_DualProjCompositorDirect(const CompositorContext& context, float ipdMm);
    ~TD_DualProjCompositorDirect() override;
    void RunFrame() override;
};

}  // namespace qarnix
