// The layers' shared resources and view placement.
#include "ui/textured_layer.h"

#include <mutex>

#include "rendering/frame_record.h"
#include "ui/layer_math.h"
#include "ui/ui_shaders.h"

namespace qarnix {

using framework::kInvalidId;

// Under the renderer's mutex, makes the shader, vertex layout and sampler without checking them;
// ResourcesMade reports whether all three exist.
TexturedLayer::TexturedLayer(framework::Renderer& renderer, HudContent& content, const char* vertexShader,
                             const char* fragmentShader, framework::AddressMode address)
    : renderer_(renderer), content_(content) {
    std::lock_guard lock(renderer_.Mutex());
    shader_ = renderer_.CreateShader(vertexShader, fragmentShader);
    // Position is four floats at byte 0 (x, y, z, 1) and TexCoord two floats at byte 16, which is
    // the 24-byte vertex the layers' buffers hold.
    const framework::VertexAttribute attributes[] = {{"Position", 4, 0}, {"TexCoord", 2, 16}};
    layout_ = renderer_.CreateVertexLayout(attributes, 2, kLayerVertexStride);
    framework::SamplerDesc sampler;
    sampler.filter = framework::Filter::Linear;
    sampler.address = address;
    sampler_ = renderer_.CreateSampler(sampler);
}

TexturedLayer::~TexturedLayer() {
    std::lock_guard lock(renderer_.Mutex());
    renderer_.RemoveSampler(sampler_);
    renderer_.RemoveVertexLayout(layout_);
    renderer_.RemoveShader(shader_);
}

bool TexturedLayer::ResourcesMade() const {
    return shader_ != kInvalidId && layout_ != kInvalidId && sampler_ != kInvalidId;
}

// Fails for a view past viewCount or kMaxViews, for an invalid target, or when no matrices come
// back; in that last case out->headToEye may already be written.
bool TexturedLayer::ViewOf(const OverlayDrawContext& context, uint32_t view, LayerView* out) {
    if (view >= context.viewCount || view >= kMaxViews || context.targets[view] == kInvalidId) return false;
    Matrix44 projection;
    if (!content_.ViewMatrices(view, kLayerNearMm, kLayerFarMm, &projection, &out->headToEye)) return false;
    out->target = context.targets[view];
    // context.frame must be non-null, which Draw checks first. Eye 0 uses poseA and any other eye
    // poseB.
    out->pose = ViewEye(view) == 0 ? &context.frame->poseA : &context.frame->poseB;
    out->viewProjection = ViewProjection(projection, out->headToEye, *out->pose);
    return true;
}

}  // namespace qarnix
