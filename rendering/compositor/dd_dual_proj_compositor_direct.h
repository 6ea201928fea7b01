// DD_DualProjCompositorDirect: DD_DualProjCompositor in direct mode: its own render thread, paced by the displays.
#pragma once

#include "rendering/compositor/dd_dual_proj_compositor.h"

namespace qarnix {

class DD_DualProjCompositorDirect : public DD_DualProjCompositor {
public:
    DD_DualProjCompositorDirect(const CompositorContext& context, float ipdMm);
    ~DD_DualProjCompositorDirect() override;
    void RunFrame() override;
};

}  // namespace qarnix
