// What the rendering service hands every compositor: the renderer and display configuration
// it draws with, the headset model's panels, the render parameters, the profiler and the
// head pose the direct classes latch.
#pragma once

#include <cstdint>

#include "qarnix/rendering_types.h"
#include "rendering/head_pose_source.h"
#include "rendering/projection_quad.h"
#include "rendering/render_parameters.h"

namespace qarnix {

namespace framework {
class Renderer;
}
class VrConfiguration;
class CompositorProfiler;

struct CompositorContext {
    framework::Renderer* renderer = nullptr;
    VrConfiguration* configuration = nullptr;
    DisplaySpecs displaySpecs{};  // one panel of the headset model
    // The render parameters it writes and reads; null: the process-wide SharedRenderParameters().
    RenderParameters* renderParameters = nullptr;
    CompositorProfiler* profiler = nullptr;  // may be null
    // The newest head pose; empty: the direct classes draw with the render poses' constants.
    HeadPoseSource headPose;
};

}  // namespace qarnix
