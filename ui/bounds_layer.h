// BoundsLayer: the play-area wall, drawn into each view's overlay target while bounds-mode bit 1
// is set and the layer is enabled (the service enables it when it registers its layers;
// SetBoundsForced writes the flag too). It fades in as the eye comes within the fade distance.
//
// Locks: the renderer application's mutex before the layer's own, on every path (the
// compositor calls Draw with the renderer's mutex held).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "ui/textured_layer.h"

namespace qarnix {

inline constexpr float kDefaultFadeDistanceMm = 1500.0f;
inline constexpr float kWallBrightness = 6.0f;

class BoundsLayer : public TexturedLayer {
public:
    BoundsLayer(framework::Renderer& renderer, HudContent& content);
    ~BoundsLayer() override;

    bool IsUsable() const { return usable_; }
    void Draw(const OverlayDrawContext& context) override;

    // count x/z pairs in millimetres; null or 0 removes the wall.
    void SetBoundsPolygon(const float* points, uint32_t count);
    void SetFadeDistance(float distanceMm) { fadeDistanceMm_.store(distanceMm); }
    float FadeDistance() const { return fadeDistanceMm_.load(); }
    uint32_t VertexCount();

private:
    uint32_t texture_ = framework::kInvalidId;
    bool usable_ = false;
    std::atomic<float> fadeDistanceMm_{kDefaultFadeDistanceMm};
    std::mutex mutex_;  // the vertex buffer
    uint32_t vertexBuffer_ = framework::kInvalidId;
    uint32_t vertexCount_ = 0;
};

}  // namespace qarnix
