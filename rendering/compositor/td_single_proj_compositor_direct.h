// TD_SingleProjCompositorDirect: TD_SingleProjCompositor in direct mode: its own render thread, paced by the displays.
#pragma once

#include "rendering/compositor/td_single_proj_compositor.h"

namespace qarnix {

class TD_SingleProjCompositorDirect : public TD_SingleProjCompositor {
public:
    TD_SingleProjCompositorDirect(const CompositorContext& context, float ipdMm);
    ~TD_SingleProjCompositorDirect() override;
    void RunFrame() override;
};

}  // namespace qarnix
