// Which compositor serves a display set-up: the display mode, one surface or two, one
// projection plane per eye or two, and front-buffer rendering.
#pragma once

#include <cstdint>
#include <memory>

#include "rendering/head_pose_source.h"

namespace qarnix {

class VRRendererApp;
class VRRenderingCompositor;
class CompositorProfiler;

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

// "Rendering/ScanSliceNum", "Rendering/ScanChunkNum", "Rendering/ScanChunkInterval": the
// beam-racing compositor is configured with them after its construction.
struct BeamRacingSettings {
    int32_t sliceNum = 0;
    int32_t chunkNum = 0;
    int32_t chunkIntervalMs = 0;
};

// What a compositor reaches outside the renderer application: the profiler (null: none)
// and the newest head pose (empty: none).
struct CompositorLinks {
    CompositorProfiler* profiler = nullptr;
    HeadPoseSource headPose;
};

// The compositor of a kind, constructed with the IPD on the renderer application; none for
// CompositorKind::None and for a kind whose class is not part of this build.
std::unique_ptr<VRRenderingCompositor> MakeCompositor(CompositorKind kind, const BeamRacingSettings& beamRacing,
                                                      float ipdMm, VRRendererApp& app,
                                                      const CompositorLinks& links = {});

}  // namespace qarnix
