// Which compositor serves a display set-up: the display mode, one surface or two, one
// projection plane per eye or two, and front-buffer rendering.
#pragma once

#include <cstdint>

namespace qarnix {

enum class CompositorKind {
    None,
    DD_SingleProjCompositorDirect,
    TD_SingleProjCompositorDirect,
    DD_DualProjCompositorBeamRacing,
    DD_DualProjCompositorDirect,
    TD_DualProjCompositorDirect,
    DD_SingleProjCompositorExtended,
    TD_SingleProjCompositorExtended,
    DD_DualProjCompositorExtended,
    TD_DualProjCompositorExtended,
};

// frontBufferRendering: "Rendering/IsFrontBufferRendering"; only the direct two-display dual layout uses it.
CompositorKind ChooseCompositor(uint32_t displayMode, bool singleProjection, bool singleSurface,
                                bool frontBufferRendering);

const char* CompositorName(CompositorKind kind);

}  // namespace qarnix
