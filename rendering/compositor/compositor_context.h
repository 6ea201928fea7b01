// What the rendering service hands every compositor: the renderer and display configuration
// it draws with, the headset model's panels, the process-wide layout records it writes, and
// the profiler.
#pragma once

#include <cstdint>

#include "qarnix/rendering_types.h"
#include "rendering/projection_quad.h"
#include "rendering/render_parameters.h"
#include "rendering/view_matrices.h"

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
    // Process-wide records the compositor writes and others read; they outlive compositors
    // (the distortion mesh reads the quads, the service's matrices read the eye table).
    RenderParameters* renderParameters = nullptr;
    ProjectionQuad* projectionQuads = nullptr;  // kMaxViews
    ViewGeometry* eyeTable = nullptr;           // kMaxViews
    CompositorProfiler* profiler = nullptr;     // may be null
};

}  // namespace qarnix
