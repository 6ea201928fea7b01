// The wall's resources, its vertex buffer and its draw.
#include "ui/bounds_layer.h"

#include "framework/image.h"
#include "ui/layer_math.h"
#include "ui/ui_shaders.h"
#include "ui/wall_geometry.h"
#include "ui/wall_texture.h"

namespace qarnix {

using framework::kInvalidId;

namespace {
constexpr float kWallColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr float kWallUvScale[2] = {1.0f, 1.0f};
}  // namespace

// Wrap addressing lets the wall texture repeat across the wall. The texture is decoded from the
// embedded TGA and uploaded while the renderer mutex is held. usable_ ends up false if the base
// resources or the texture failed, and Draw then does nothing.
BoundsLayer::BoundsLayer(framework::Renderer& renderer, HudContent& content)
    : TexturedLayer(renderer, content, kBoundsVertexShader, kBoundsFragmentShader, framework::AddressMode::Wrap) {
    std::lock_guard lock(renderer_.Mutex());
    const std::vector<uint8_t> tga = WallTextureTga();
    framework::Image image;
    if (framework::LoadImageFromMemory(tga.data(), tga.size(), &image))
        texture_ = framework::CreateTextureFromImage(renderer_, image);
    usable_ = ResourcesMade() && texture_ != kInvalidId;
}

BoundsLayer::~BoundsLayer() {
    // Takes the renderer mutex before the layer mutex, the same order as Draw and
    // SetBoundsPolygon.
    std::lock_guard renderer(renderer_.Mutex());
    std::lock_guard lock(mutex_);
    renderer_.RemoveVertexBuffer(vertexBuffer_);
    renderer_.RemoveTexture(texture_);
}

uint32_t BoundsLayer::VertexCount() {
    std::lock_guard lock(mutex_);
    return vertexCount_;
}

void BoundsLayer::SetBoundsPolygon(const float* points, uint32_t count) {
    // The geometry is built before any lock is taken, so the locked span covers only the buffer
    // swap.
    const std::vector<WallVertex> vertices = BuildWallVertices(points, count);
    std::lock_guard renderer(renderer_.Mutex());
    std::lock_guard lock(mutex_);
    // The old buffer is removed before the new one is made. With no vertices, or when creation
    // fails, the wall is left empty and Draw returns early.
    renderer_.RemoveVertexBuffer(vertexBuffer_);
    vertexBuffer_ = kInvalidId;
    vertexCount_ = 0;
    if (vertices.empty()) return;
    vertexBuffer_ = renderer_.CreateVertexBuffer(vertices.size() * sizeof(WallVertex), framework::BufferUsage::Static,
                                                 vertices.data());
    // vertexCount_ stays 0 when the buffer could not be created, so VertexCount then reports no
    // wall.
    if (vertexBuffer_ != kInvalidId) vertexCount_ = uint32_t(vertices.size());
}

void BoundsLayer::Draw(const OverlayDrawContext& context) {
    if (!IsEnabled() || !usable_ || context.frame == nullptr) return;
    // Only the wall bit of the bounds mode is tested here; other bits do not affect this layer.
    if ((content_.BoundsMode() & kBoundsModeWall) == 0) return;
    std::lock_guard renderer(renderer_.Mutex());
    std::lock_guard lock(mutex_);
    if (vertexBuffer_ == kInvalidId) return;
    // Read once, so every view of the frame uses the same fade distance even if SetFadeDistance
    // runs meanwhile.
    const float fadeDistance = fadeDistanceMm_.load();
    // The loop is bounded by kMaxViews as well as by viewCount.
    for (uint32_t view = 0; view < context.viewCount && view < kMaxViews; ++view) {
        LayerView layerView;
        // A view without view data or a bindable target is skipped, and later views still draw.
        if (!ViewOf(context, view, &layerView)) continue;
        float vp[16];
        ColumnMajor(layerView.viewProjection, vp);
        const Vec3 eye = EyePosition(layerView.headToEye, *layerView.pose);
        const float camPos[3] = {eye.x, eye.y, eye.z};
        if (!renderer_.BindRenderTarget(layerView.target)) continue;
        renderer_.SetBlendMode(framework::BlendMode::Opaque);
        renderer_.SetDepthTest(true, false);
        renderer_.SetShader(shader_);
        renderer_.SetSampler(shader_, "TextureSampler", sampler_);
        renderer_.SetConstant(shader_, "Color", kWallColor, 4);
        renderer_.SetTexture(shader_, "BaseTex", texture_);
        renderer_.SetConstant(shader_, "vp", vp, 16);
        // The shader receives the eye position together with FadeDistance for the fade as the eye
        // nears the wall.
        renderer_.SetConstant(shader_, "CamPos", camPos, 3);
        renderer_.SetConstant(shader_, "FadeDistance", &fadeDistance, 1);
        renderer_.SetConstant(shader_, "Brightness", &kWallBrightness, 1);
        renderer_.SetConstant(shader_, "UVScale", kWallUvScale, 2);
        renderer_.SetVertexBuffer(vertexBuffer_, layout_);
        renderer_.Draw(vertexCount_);
    }
}

}  // namespace qarnix
