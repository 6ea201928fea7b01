// The HUD layer's resources and draws.
#include "ui/hud_layer.h"

#include <mutex>

#include "ui/layer_math.h"
#include "ui/ui_shaders.h"

namespace qarnix {

using framework::kInvalidId;

namespace {

// Positions (s, t) equal the texture coordinates, so QuadModel's matrix takes each vertex to the
// overlay corner that shows the same texel.
constexpr float kUnitSquare[] = {
    0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,  // P0, the image's top-left (texture row 0)
    1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f,  // P2
    0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f,  // P1
    1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f,  // P1 + P2 − P0
};
// Two triangles sharing the P2–P1 diagonal: 0-1-2 and 2-1-3.
constexpr uint32_t kUnitSquareIndices[] = {0, 1, 2, 2, 1, 3};
constexpr float kNoTint[4] = {1.0f, 1.0f, 1.0f, 1.0f};

}  // namespace

// Under the renderer's mutex, makes the quad's buffers and a 1×1 white texture. usable_ is true
// only when these and the base class's shader, layout and sampler all exist; otherwise Draw
// returns at once.
HudLayer::HudLayer(framework::Renderer& renderer, HudContent& content)
    : TexturedLayer(renderer, content, kHudVertexShader, kHudFragmentShader, framework::AddressMode::Clamp) {
    std::lock_guard lock(renderer_.Mutex());
    quadVertices_ = renderer_.CreateVertexBuffer(sizeof kUnitSquare, framework::BufferUsage::Static, kUnitSquare);
    // Six indices of 4 bytes each, matching the uint32_t table.
    quadIndices_ = renderer_.CreateIndexBuffer(6, 4, framework::BufferUsage::Static, kUnitSquareIndices);
    framework::TextureDesc desc;
    desc.width = desc.height = 1;
    const uint8_t white[4] = {255, 255, 255, 255};
    white_ = renderer_.CreateTexture(desc, white);
    usable_ = ResourcesMade() && quadVertices_ != kInvalidId && quadIndices_ != kInvalidId && white_ != kInvalidId;
}

// Removes only what this constructor made; the base destructor then removes the shader, layout and
// sampler.
HudLayer::~HudLayer() {
    std::lock_guard lock(renderer_.Mutex());
    renderer_.RemoveTexture(white_);
    renderer_.RemoveIndexBuffer(quadIndices_);
    renderer_.RemoveVertexBuffer(quadVertices_);
}

// The overlay and model snapshots are taken before the renderer's mutex is locked. Models are
// fetched only when the bounds mode has the hardware-model bit.
void HudLayer::Draw(const OverlayDrawContext& context) {
    if (!IsEnabled() || !usable_ || context.frame == nullptr) return;
    std::vector<OverlayDraw> overlays;
    content_.VisibleOverlays(&overlays);
    std::vector<ModelDraw> models;
    if ((content_.BoundsMode() & kBoundsModeHardwareModels) != 0) content_.VisibleModels(&models);
    if (overlays.empty() && models.empty()) return;

    // Poses once per frame, so both eyes show the model at the same place.
    std::vector<Mat4> modelMatrices;
    for (const ModelDraw& model : models) {
        Pose pose;
        // A model whose RigidBodyPose fails gets Mat4{}; DrawView skips any model whose matrix has
        // m[3][3] equal to 0.
        modelMatrices.push_back(content_.RigidBodyPose(model.rigidId, &pose) ? PoseModel(pose) : Mat4{});
    }

    std::lock_guard lock(renderer_.Mutex());
    // Views stop at viewCount or kMaxViews, whichever is smaller, and the first invalid target
    // ends the loop, so no later view is drawn.
    for (uint32_t view = 0; view < context.viewCount && view < kMaxViews; ++view) {
        if (context.targets[view] == kInvalidId) break;
        LayerView layerView;
        // A view whose matrices cannot be had is skipped, and the loop goes on to the next one.
        if (ViewOf(context, view, &layerView))
            DrawView(layerView.target, layerView.viewProjection, overlays, models, modelMatrices);
    }
}

// Opaque blending with depth test and write on. Models go first, so an overlay behind a model's
// surface is hidden where the two overlap.
void HudLayer::DrawView(uint32_t target, const Mat4& viewProjection, const std::vector<OverlayDraw>& overlays,
                        const std::vector<ModelDraw>& models, const std::vector<Mat4>& modelMatrices) {
    // A target that cannot be bound leaves this view undrawn.
    if (!renderer_.BindRenderTarget(target)) return;
    renderer_.SetBlendMode(framework::BlendMode::Opaque);
    renderer_.SetDepthTest(true, true);
    for (size_t i = 0; i < models.size(); ++i) {
        if (modelMatrices[i].m[3][3] == 0.0f) continue;  // no pose this frame
        const Mat4 mvp = Multiply(viewProjection, modelMatrices[i]);
        for (const ModelMeshDraw& mesh : models[i].meshes)
            DrawMesh(mvp, mesh.vertexBuffer, mesh.indexBuffer, mesh.indexCount, mesh.texture, mesh.tint);
    }
    for (const OverlayDraw& overlay : overlays)
        DrawMesh(Multiply(viewProjection, QuadModel(overlay.corners)), quadVertices_, quadIndices_, 6, overlay.texture,
                 kNoTint);
}

void HudLayer::DrawMesh(const Mat4& mvp, uint32_t vertexBuffer, uint32_t indexBuffer, uint32_t count,
                        uint32_t texture, const float tint[4]) {
    // The matrix goes to the shader in column order for GLSL, and the tint goes in as "Color".
    float columns[16];
    ColumnMajor(mvp, columns);
    renderer_.SetConstant(shader_, "mvp", columns, 16);
    renderer_.SetConstant(shader_, "Color", tint, 4);
    // An invalid texture id falls back to white_, so an untextured mesh shows only its tint.
    renderer_.SetTexture(shader_, "BaseTex", texture != kInvalidId ? texture : white_);
    renderer_.SetSampler(shader_, "TextureSampler", sampler_);
    renderer_.SetShader(shader_);
    renderer_.SetVertexBuffer(vertexBuffer, layout_);
    renderer_.SetIndexBuffer(indexBuffer);
    renderer_.DrawIndexed(count);
}

}  // namespace qarnix
