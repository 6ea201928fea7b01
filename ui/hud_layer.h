// HudLayer: draws, into each view's overlay target, the application's visible overlays and,
// with bounds-mode bit 0, the visible hardware models at their rigid bodies' poses. Bit 2
// (the second and third HUD elements) is reserved and draws nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/textured_layer.h"

namespace qarnix {

class HudLayer : public TexturedLayer {
public:
    HudLayer(framework::Renderer& renderer, HudContent& content);
    ~HudLayer() override;

    // False when a resource could not be made: the layer then never draws.
    bool IsUsable() const { return usable_; }
    void Draw(const OverlayDrawContext& context) override;

private:
    void DrawView(uint32_t target, const Mat4& viewProjection, const std::vector<OverlayDraw>& overlays,
                  const std::vector<ModelDraw>& models, const std::vector<Mat4>& modelMatrices);
    void DrawMesh(const Mat4& mvp, uint32_t vertexBuffer, uint32_t indexBuffer, uint32_t count, uint32_t texture,
                  const float tint[4]);

    uint32_t quadVertices_ = framework::kInvalidId;  // the unit square, two triangles
    uint32_t quadIndices_ = framework::kInvalidId;
    uint32_t white_ = framework::kInvalidId;          // for meshes without a texture
    bool usable_ = false;
};

}  // namespace qarnix
