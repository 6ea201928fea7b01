// What the user interface service needs of the rendering service: its initialisation, the
// renderer it draws with, the compositor its layers join, and the per-view matrices. The
// rendering service stands behind it in the library (RenderingServiceHost); tests bring a
// renderer and matrices of their own.
#pragma once

#include <cstdint>
#include <memory>

#include "qarnix/rendering_types.h"

namespace qarnix {

namespace framework {
class Renderer;
}
class VRRenderingCompositor;
class VRRenderingImpl2;

class UserInterfaceRenderingHost {
public:
    virtual ~UserInterfaceRenderingHost() = default;
    // The rendering service's Init(0): 0 or 1 (already initialised) mean it is ready.
    virtual uint32_t InitRendering() = 0;
    // Null while there is none.
    virtual framework::Renderer* Renderer() = 0;
    virtual VRRenderingCompositor* Compositor() = 0;
    // The view's projection (convention 0: left-handed, depth 0 … 1) and head-to-eye transform,
    // millimetres; false for a view the rendering service does not have. Any thread.
    virtual bool ViewMatrices(uint32_t view, float nearZ, float farZ, Matrix44* projection, Matrix44* headToEye) = 0;
};

// The rendering service of the library as the host.
std::unique_ptr<UserInterfaceRenderingHost> MakeRenderingServiceHost(VRRenderingImpl2* service);

}  // namespace qarnix
