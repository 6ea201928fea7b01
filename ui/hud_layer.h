// HudLayer: draws, into each view's overlay target, the application's visible overlays and,
// with bounds-mode bit 0, the visible hardware models at their rigid bodies' poses. Bit 2
// (the second and third HUD elements) is reserved and draws nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/renderer.h"
#include "math/mat4.h"
#include "rendering/compositor/vr_overlay_layer.h"
#include "ui/hud_content.h"

namespace qarnix {

inline constexpr float kLayerNearMm = 0.1f;
inline constexpr float kLayerFarMm = 10000.0f;

class HudLayer : public VROverlayLayer {
public:
    HudLayer(framework::Renderer& renderer, HudContent& content);
    ~HudLayer() override;
    HudLayer(const HudLayer&) = delete;
    HudLayer& operator=(const HudLayer&) = delete;

    // False when a resource could not be made: the layer then never draws.
    bool IsUsable() const { return usable_; }
    void Draw(const OverlayDrawContext& context) override;

private:
    void DrawView(uint32_t target, const Mat4& viewProjection, const std::vector<OverlayDraw>& overlays,
                  const std::vector<ModelDraw>& models, const std::vector<Mat4>& modelMatrices);
    void DrawMesh(const Mat4& mvp, uint32_t vertexBuffer, uint32_t indexBuffer, uint32_t count, uint32_t texture,
                  const float tint[4]);

    framework::Renderer& renderer_;
    HudContent& content_;
    uint32_t shader_ = framework::kInvalidId;
    uint32_t layout_ = framework::kInvalidId;
    uint32_t sampler_ = framework::kInvalidId;
    uint32_t quadVertices_ = framework::kInvalidId;  // the unit square, two triangles
    uint32_t quadIndices_ = framework::kInvalidId;
    uint32_t white_ = framework::kInvalidId;          // for meshes without a texture
    bool usable_ = false;
};

}  // namespace qarnix
