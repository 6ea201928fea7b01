// TexturedLayer: what the HUD and bounds layers share. Each draws with one program over the
// 24-byte layer vertices ("Position", "TexCoord", ui_shaders.h) through a linear sampler, made
// when the layer is made and released with it, and each places its drawing per view from the
// view's matrices and the render pose of the view's eye.
#pragma once

#include <cstdint>

#include "framework/renderer.h"
#include "math/mat4.h"
#include "rendering/compositor/vr_overlay_layer.h"
#include "ui/hud_content.h"

namespace qarnix {

inline constexpr float kLayerNearMm = 0.1f;
inline constexpr float kLayerFarMm = 10000.0f;

// One view of a frame as a layer draws it.
struct LayerView {
    uint32_t target = framework::kInvalidId;
    Matrix44 headToEye{};
    const RenderPose* pose = nullptr;  // of the view's eye
    Mat4 viewProjection;               // tracking space to the view's clip space
};

class TexturedLayer : public VROverlayLayer {
public:
    TexturedLayer(const TexturedLayer&) = delete;
    TexturedLayer& operator=(const TexturedLayer&) = delete;

protected:
    // Takes the renderer's mutex while it makes the program, the vertex layout and the sampler.
    TexturedLayer(framework::Renderer& renderer, HudContent& content, const char* vertexShader,
                  const char* fragmentShader, framework::AddressMode address);
    ~TexturedLayer() override;

    // The program, the layout and the sampler were made.
    bool ResourcesMade() const;
    // The view's target and matrices; false when the view has no target or no matrices.
    bool ViewOf(const OverlayDrawContext& context, uint32_t view, LayerView* out);

    framework::Renderer& renderer_;
    HudContent& content_;
    uint32_t shader_ = framework::kInvalidId;
    uint32_t layout_ = framework::kInvalidId;
    uint32_t sampler_ = framework::kInvalidId;
};

}  // namespace qarnix
