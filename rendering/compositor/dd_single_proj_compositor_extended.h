// DD_SingleProjCompositorExtended: DD_SingleProjCompositor in extended mode: drawn and presented in RunFrame on the application's thread.
#pragma once

#include "rendering/compositor/dd_single_proj_compositor.h"

namespace qarnix {

class DD_SingleProjCompositorExtended : public DD_SingleProjCompositor {
public:
    DD_SingleProjCompositorExtended(const CompositorContext& context, float ipdMm);
    ~DD_SingleProjCompositorExtended() override;
    void RunFrame() override;
};

}  // namespace qarnix
