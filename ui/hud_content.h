// What the HUD layer draws, as the user interface service lends it for one frame: the visible
// overlays, the visible hardware models, the bounds mode, rigid-body poses and view matrices.
// Called on the compositor's thread with the renderer application's mutex held, so no texture
// or buffer it names goes away during the frame.
#pragma once

#include <cstdint>
#include <vector>

#include "qarnix/rendering_types.h"
#include "qarnix/tracking.h"
#include "ui/overlay_geometry.h"

namespace qarnix {

struct OverlayDraw {
    OverlayCorners corners;
    uint32_t texture = 0xFFFFFFFFu;
};

struct ModelMeshDraw {
    uint32_t vertexBuffer = 0xFFFFFFFFu;  // 24-byte vertices: x, y, z, 1, u, v
    uint32_t indexBuffer = 0xFFFFFFFFu;   // 32-bit indices, a triangle list
    uint32_t indexCount = 0;
    uint32_t texture = 0xFFFFFFFFu;
    float tint[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

struct ModelDraw {
    uint32_t rigidId = 0;
    std::vector<ModelMeshDraw> meshes;
};

class HudContent {
public:
    virtual ~HudContent() = default;
    virtual uint32_t BoundsMode() = 0;
    // Snapshots taken under the service's mutex; models in name order.
    virtual void VisibleOverlays(std::vector<OverlayDraw>* out) = 0;
    virtual void VisibleModels(std::vector<ModelDraw>* out) = 0;
    // The rigid body's raw pose without prediction; false when there is none.
    virtual bool RigidBodyPose(uint32_t rigidId, Pose* pose) = 0;
    virtual bool ViewMatrices(uint32_t view, float nearZ, float farZ, Matrix44* projection, Matrix44* headToEye) = 0;
};

}  // namespace qarnix
