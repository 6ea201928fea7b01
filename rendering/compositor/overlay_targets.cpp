// Overlay targets: creation, clearing and the layers' draws.
#include "rendering/compositor/overlay_targets.h"

namespace qarnix {

using framework::kInvalidId;

OverlayTargets::OverlayTargets(framework::Renderer& renderer) : renderer_(renderer) {}

OverlayTargets::~OverlayTargets() { Remove(); }

void OverlayTargets::Remove() {
    // Every slot is passed to RemoveTexture and then reset to kInvalidId, so a second Remove or a
    // later Create starts from empty.
    for (uint32_t& target : targets_) {
        renderer_.RemoveTexture(target);
        target = kInvalidId;
    }
    // Resetting the context drops stale sizes, view count and frame. mayHoldContent_ false makes
    // the passes skip blending until a layer draws.
    context_ = OverlayDrawContext{};
    mayHoldContent_ = false;
}

bool OverlayTargets::Create(uint32_t viewCount, const uint32_t widths[], const uint32_t heights[]) {
    std::lock_guard<framework::RendererMutex> lock(renderer_.Mutex());
    // Old targets go first, so slots at viewCount and above stay kInvalidId after a smaller
    // Create.
    Remove();
    bool created = true;
    const float transparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Views past kMaxViews are skipped.
    for (uint32_t view = 0; view < viewCount && view < kMaxViews; ++view) {
        framework::TextureDesc desc;
        desc.width = widths[view];
        desc.height = heights[view];
        desc.renderTarget = true;
        desc.depth = true;  // layers draw models
        targets_[view] = renderer_.CreateTexture(desc);
        // created stays false after the first failure, yet the loop goes on, so later views are
        // still made and recorded in the context.
        created = created && targets_[view] != kInvalidId && renderer_.ClearRenderTarget(targets_[view], transparent);
        context_.targets[view] = targets_[view];
        context_.widths[view] = widths[view];
        context_.heights[view] = heights[view];
    }
    context_.viewCount = viewCount;
    return created;
}

void OverlayTargets::Draw(const std::vector<VROverlayLayer*>& layers, const FrameRecord* frame) {
    bool somethingToDraw = false;
    // A null layer is skipped; one enabled layer is enough to draw.
    for (const VROverlayLayer* layer : layers) somethingToDraw = somethingToDraw || (layer && layer->IsEnabled());
    // With nothing enabled and the targets known transparent, the frame takes no lock and clears
    // nothing.
    if (!somethingToDraw && !mayHoldContent_) return;
    std::lock_guard<framework::RendererMutex> lock(renderer_.Mutex());
    const float transparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (uint32_t target : targets_)
        if (target != kInvalidId) renderer_.ClearRenderTarget(target, transparent, 1.0f);
    // What the last layers drew must not stay on the displays once none is enabled: the
    // targets are cleared once, and the passes skip them until a layer draws again.
    if (!somethingToDraw) {
        mayHoldContent_ = false;
        return;
    }
    // The frame pointer is set only for the layers' draws and reset after them, so the context
    // never keeps it between frames.
    context_.frame = frame;
    for (VROverlayLayer* layer : layers)
        if (layer) layer->Draw(context_);
    context_.frame = nullptr;
    // Unbinds whatever target the last layer left bound, before the mutex is released.
    renderer_.UnbindRenderTarget();
    mayHoldContent_ = true;
}

}  // namespace qarnix
