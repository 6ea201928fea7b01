// DD_SingleProjCompositorDirect: DD_SingleProjCompositor in direct mode: its own render thread, paced by the displays.
#pragma once

#include "rendering/compositor/dd_single_proj_compositor.h"

namespace qarnix {

class DD_SingleProjCompositorDirect : public DD_SingleProjCompositor {
public:
    DD_SingleProjCompositorDirect(const CompositorContext& context, float ipdMm);
    ~DD_SingleProjCompositorDirect() override;
    void RunFrame() override;
};

}  // namespace qarnix
